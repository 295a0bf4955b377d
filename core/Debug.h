#pragma once
// Ten stopwatches, numbered 0 to 9, measuring wall time since their last start. A stopwatch
// that was never started counts from the start of the process.

// Starts stopwatch i (0..9); other values do nothing.
void DebugTimerStart(int i);
// Stops stopwatch i and returns the seconds since its last start; 0 for i outside 0..9.
double DebugTimerElapsed(int i);
// Unless quiet: stops stopwatch i and shows "Time <seconds>sec" in a box captioned "Debug Timer <i>".
void DebugTimerShow(int i, bool quiet);
