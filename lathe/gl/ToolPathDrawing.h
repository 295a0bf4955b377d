#pragma once
// Drawing of the tool path in the 3-D view: the whole path or the layer the view shows (the layer
// index of lathe/Lathepath.h), with stippled retract, traverse and plunge moves at the safe radius
// in front of every pass and solid cutting moves, arcs in V split to a 0.1 mm chord tolerance.
// Draws with the OpenGL context that is current; colour and the points switch come from the
// current view record.

#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"

class Cnc;

// Draws path (points first..last of the shown layer, or all of them) for a scan of the given
// radius (the largest radius of its cylinder box, or CTriangleMesh::MaxRadius for a box
// rawstock). Nothing for an empty path.
void DrawToolPath(const DistrVector<DPOLARf3>& path, double radius, const Cnc& cnc);

// The user may stop a long drawing with Escape or a left click. Drawing never runs the event
// loop and never takes an event from the queue (a paint must not deliver input, and no input may
// be lost): it only asks this function, which the main window installs. It must answer from
// state it already has (for example a flag its input handling sets, or a look at the queue that
// leaves every event in it) and return true to stop. Null (the default): never stopped.
using DrawAbortPoll = bool (*)();
// Installs poll and returns the previous one.
DrawAbortPoll SetDrawAbortPoll(DrawAbortPoll poll);

// Only when i is a multiple of n: the installed poll's answer; otherwise (and without a poll)
// false.
bool PollDrawAbort(int i, int n);
