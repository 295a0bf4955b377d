#pragma once
// The distance-measuring tool: pressed on a scan point and dragged, it draws a ruler in XOR from
// the pressed pixel to the pointer and shows the 3-D distance between the two scan points in the
// hint panel.

#include "TriMesh/CVec3.h"

#include <cstdint>

struct MEASURE {
    CVec3 StartPoint{0.0, 0.0, 0.0}; // placed scan point where measuring started
    int32_t StartX = 0, StartY = 0;  // its window pixel
    int32_t CurrentX = 0, CurrentY = 0; // pixel of the pointer when the ruler was last drawn
    uint8_t Active = 0;              // 1 while measuring
};

extern MEASURE Measure;

// One step of the tool at view pixel x, y (press or move); uses the last ShowCoordinates.
void MeasureMouse(int x, int y);
// Ends measuring and removes the ruler.
void EraseMeasure();
// Draws the ruler in XOR; a second call with the same state removes it.
void DrawMeasureLine();
