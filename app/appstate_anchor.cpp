// Keeps the appstate library non-empty while it has only headers.
void AppstateAnchor() {}
