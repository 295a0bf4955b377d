#pragma once
// The document's plain state that the dialogs of the scan and machining parts read and write
// directly (they cannot see the main window). Owned by the main window's document.

#include <cstdint>

extern int32_t InitialFaceCount; // face count at import, open, undo or wrap
extern uint8_t ModifyDrawing;    // 1 while a modify command shows the scan alone
extern uint8_t AbortRequested;   // set by ESC in the main window's key preview
