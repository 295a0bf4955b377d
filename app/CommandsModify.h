#pragma once
// Modify › "Smooth...", "Crop..." and "Move, rotate & Scale..." (also the tool button
// bMoveRotate).
// - Smooth: the undo copy, then the smooth dialog modally; OK marks the project changed and
//   the supports follow the scan, Cancel drops the copy again.
// - Crop and Move/rotate/scale: the window goes into its modify state (menu mode 2, the scan
//   drawn alone) and the tool window is shown without blocking; the tool window hands the
//   window back when it closes. While the crop window shows its planes the view draws them.

class TfrmMain;

void InstallModifyCommands(TfrmMain& window);
