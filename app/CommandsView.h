#pragma once
// The view's mouse tools in the main window: the mode buttons bViewPan, bViewRot, bViewZoom and
// bViewWindow (pressed while their drag is armed or running), View › "Zoom Window", the measure
// tool bMeasure, the wheel timer, the status bar of the hints and the view's mouse events.

class TfrmMain;

void InstallViewCommands(TfrmMain& window);
// Hints of the rotate and pan buttons for the current mouse scheme (View.MouseScheme).
void UpdateViewButtonHints();
