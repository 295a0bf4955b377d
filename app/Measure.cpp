// The distance-measuring tool.

#include "app/Measure.h"

#include "appstate/Displayhintlib.h"
#include "app/Mousenavigation.h"
#include "core/Units.h"

#include <cmath>

MEASURE Measure;

void MeasureMouse(int x, int y)
{
    if (Measure.Active) {
        // On the first move after the press this call draws nothing, because start and current
        // pixel are still equal. Later it repeats the stored ruler, so it has to run before
        // CurrentX and CurrentY change.
        DrawMeasureLine(); // removes the ruler drawn last
        Measure.CurrentX = x;
        Measure.CurrentY = y;
        DrawMeasureLine();
        // No distance is shown on the starting pixel itself or while the pointer is off the scan;
        // the ruler is drawn in both cases.
        if ((x == Measure.StartX && y == Measure.StartY) || !IsPointPicked()) {
            ClearHintText();
        } else {
            const double d = Length(GetPickedPoint() - Measure.StartPoint);
            ShowHintText("Distance " + FormatLength(d) + LengthUnitText());
        }
    } else if (IsPointPicked()) {
        Measure.StartPoint = GetPickedPoint();
        Measure.StartX = Measure.CurrentX = x;
        Measure.StartY = Measure.CurrentY = y;
        Measure.Active = 1;
    }
}

void EraseMeasure()
{
    if (!Measure.Active)
        return;
    DrawMeasureLine();
    Measure.Active = 0;
}

void DrawMeasureLine()
{
    const double sx = Measure.StartX, sy = Measure.StartY;
    const double dx = Measure.CurrentX - sx, dy = Measure.CurrentY - sy;
    // Besides having nothing to draw, a zero length would make the divisions by L below fail.
    if (dx == 0.0 && dy == 0.0)
        return;
    const double L = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / L, uy = dy / L;
    const double nx = -uy, ny = ux;
    if (!BeginXorOverlay())
        return;
    auto moveTo = [](double x, double y) { OverlayMoveTo(static_cast<int>(x), static_cast<int>(y)); };
    auto lineTo = [](double x, double y) { OverlayLineTo(static_cast<int>(x), static_cast<int>(y)); };
    const double cx = Measure.CurrentX, cy = Measure.CurrentY;
    moveTo(sx + 8 * nx, sy + 8 * ny);
    lineTo(sx - 8 * nx, sy - 8 * ny);
    lineTo(cx - 8 * nx, cy - 8 * ny);
    lineTo(cx + 8 * nx, cy + 8 * ny);
    lineTo(sx + 8 * nx, sy + 8 * ny);
    // Graduation marks every 7 pixels, odd ones half as long. With L = 30, k runs from 1 to 4 and
    // the marks are 3.5, 7, 3.5 and 7 pixels long.
    for (int k = 1; 7.0 * k < L; ++k) {
        const double bx = sx - 7 * nx + 7 * k * ux, by = sy - 7 * ny + 7 * k * uy;
        const double h = (k % 2 == 1) ? 3.5 : 7.0;
        moveTo(bx, by);
        lineTo(bx + h * nx, by + h * ny);
    }
    EndXorOverlay();
}
