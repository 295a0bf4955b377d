// An empty function: a call changes nothing but references this symbol.
void AppLibraryAnchor() {}
