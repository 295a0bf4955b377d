#pragma once
// The program's own mouse cursors and its icon. They are drawn by this unit (no picture files):
// each resource name has a painter, and loading a resource paints it.
//
// Cursor slots (the numbers the rest of the program selects them by):
//   1 "PAN", 2 "ROT", 3 "ZOOM", 4 "WINDOW"   the view's mouse modes
//   21 to 28 "HAMMER1" to "HAMMER8"          the busy animation
// A slot that was never loaded gives the default arrow cursor.

#include <QCursor>
#include <QIcon>
#include <QPixmap>

inline constexpr int crPan = 1;
inline constexpr int crRot = 2;
inline constexpr int crZoom = 3;
inline constexpr int crWindow = 4;
inline constexpr int crHammer1 = 21; // 21 + k, k = 0 .. 7
inline constexpr int HammerFrames = 8;

// Loads the named cursor into slot: false when it exists and was stored; when it does not, the
// system's text of the error is shown (ShowLastError) and the result is true.
bool LoadCursorResource(const char* name, int slot);
// The view cursors in slot order; stops at the first that fails (true), else false.
bool LoadCursors();
// "HAMMER1" to "HAMMER8" into slots 21 to 28; a missing one is reported and the others loaded.
void LoadHammerCursors();
// The named icon in a new object the caller owns, or nullptr (the error shown) when missing.
QIcon* LoadIconResource(const char* name);

// The cursor of a slot; the default arrow when the slot is empty or out of range.
QCursor SlotCursor(int slot);
// True when the slot holds a loaded cursor.
bool IsCursorSlotLoaded(int slot);
// Empties every slot (tests).
void ClearCursorSlots();

// The picture of a resource (cursor or icon) as painted; a null pixmap for an unknown name.
QPixmap ResourcePixmap(const char* name);
// Makes a resource count as missing (true) or present again (tests of the failure paths).
void SetResourceMissing(const char* name, bool missing);
