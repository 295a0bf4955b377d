/*
 * Moves a segment's ends onto the rectangle's edges one at a time, guided by their outcodes, until
 * both are inside or both lie beyond one edge. The height query then interpolates along the
 * unclipped segment at the two resulting points; the greater suffices because height is linear
 * along a segment.
 */
#include "lathe/Clipdiverse.h"

// Points exactly on an edge get no bit for it and so count as inside.
int ClipOutcode(double xmin, double ymin, double xmax, double ymax, double x, double y)
{
    int code = 0;
    if (y > ymax)
        code |= CLIP_ABOVE;
    else if (y < ymin)
        code |= CLIP_BELOW;
    if (x > xmax)
        code |= CLIP_RIGHT;
    else if (x < xmin)
        code |= CLIP_LEFT;
    return code;
}

bool ClipSegmentToRect(double xmin, double ymin, double xmax, double ymax, double& x1, double& y1, double& x2,
                       double& y2)
{
    int c1 = ClipOutcode(xmin, ymin, xmax, ymax, x1, y1);
    int c2 = ClipOutcode(xmin, ymin, xmax, ymax, x2, y2);
    // Each move clears a bit for good, so four moves per end point are the most there can be;
    // the bound also ends the loop for numbers that are not finite.
    for (int guard = 0; guard < 8; ++guard) {
        if ((c1 | c2) == 0) return true;
        if (c1 & c2) return false;
        const int c = c1 ? c1 : c2;
        double x, y;
        if (c & CLIP_ABOVE) {
            // The other end lacks this bit, or the shared-bit test would have returned, so y2 - y1
            // is not 0. For (0, 0)-(10, 20) and ymax 10, x is 10 * 10 / 20 = 5.
            x = x1 + (x2 - x1) * (ymax - y1) / (y2 - y1);
            y = ymax;
        } else if (c & CLIP_BELOW) {
            x = x1 + (x2 - x1) * (ymin - y1) / (y2 - y1);
            y = ymin;
        } else if (c & CLIP_RIGHT) {
            y = y1 + (y2 - y1) * (xmax - x1) / (x2 - x1);
            x = xmax;
        } else {
            y = y1 + (y2 - y1) * (xmin - x1) / (x2 - x1);
            x = xmin;
        }
        // c equals c1 only when the first end is outside, so that end is finished before the
        // second one moves.
        if (c == c1) {
            x1 = x;
            y1 = y;
            c1 = ClipOutcode(xmin, ymin, xmax, ymax, x1, y1);
        } else {
            x2 = x;
            y2 = y;
            c2 = ClipOutcode(xmin, ymin, xmax, ymax, x2, y2);
        }
    }
    return false;
}

double SegmentMaxHeightInRect(double xmin, double ymin, double xmax, double ymax, const CVec3& P, const CVec3& Q)
{
    double x1 = P.x, y1 = P.y, x2 = Q.x, y2 = Q.y;
    if (!ClipSegmentToRect(xmin, ymin, xmax, ymax, x1, y1, x2, y2)) return CLIP_NOTHING;
    double h1, h2;
    // From (0, 0, 0) to (10, 0, 20), clipped to x from 2 to 6, k is 2 and the heights are 4 and
    // 12. Equal x falls back to y; if both match, the end heights are used directly.
    if (P.x != Q.x) {
        const double k = (Q.z - P.z) / (Q.x - P.x);
        h1 = P.z + (x1 - P.x) * k;
        h2 = P.z + (x2 - P.x) * k;
    } else if (P.y != Q.y) {
        const double k = (Q.z - P.z) / (Q.y - P.y);
        h1 = P.z + (y1 - P.y) * k;
        h2 = P.z + (y2 - P.y) * k;
    } else {
        h1 = P.z;
        h2 = Q.z;
    }
    return h1 > h2 ? h1 : h2;
}
