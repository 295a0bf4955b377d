#pragma once
// The 5-axis move writer of the NC program writer: for cylindrical cutting on a 5-axis machine
// the workpiece stands still and the head (linear X, Y, Z, a tilt axis A or B and the C axis
// about Z) follows the tool path around it. Each tool-path point becomes the position of the
// head's pivot point with its C and tilt angles; a move that turns far about the axis is split
// into chords within the tool record's chord tolerance.
//
// Head, tail, feeds, block numbers, the skip test and the length and time count are those of
// the NC program writer (Lathepostprocessor), whose state it shares.

#include "TriMesh/DPOLARf3.h"

// Largest number of chords one move is split into, whatever the tolerance.
inline constexpr int MAX_CHORDS_PER_MOVE = 3600;

struct T_FIVEAXISSTATE {
    int tiltSide = 90;            // +90 or -90: tilt position used for horizontal tool axes
    double chordTolerance = 0.1;  // mm
    bool firstBlock = true;       // the next block written is the first of the program
    bool closing = false;
    bool holding = false;         // a point has been received and not yet written
    DPOLARf3 held{};              // the point received but not yet written (V, R, Z)
    bool heldRapid = false;
    double lastX = 0, lastY = 0, lastZ = 0; // pivot position of the last block
    double lastTilt = 0;          // degrees, before machine conversion
    double lastC = 0;             // degrees, before machine conversion
};
extern T_FIVEAXISSTATE FiveAxis;

// Resets the state for a new program (part of OpenNcProgram).
void ResetFiveAxisState();
// The checks and set-up inside OpenNcProgram: the saw along Z with a saw cover is refused, the
// tilt side is chosen (+90 when the machine reaches it, else -90), the chord tolerance taken from
// the tool record (0 or less, or not a number: 0.1). 0 ready; 1 refused (reported).
int SetUpFiveAxis();
// The move writer: writes every point one call late, splitting turns about the axis.
void Write5AxisMove(bool rapid, double R, double V, double Z);
// Writes one block for point (V, R, Z).
void Write5AxisBlock(bool rapid, const DPOLARf3& point);
// Writes the held point as a rapid (part of CloseNcProgram); nothing when no point was received.
void CloseFiveAxis();
