#pragma once
// CVertex2: one point of the 2-D triangulation, projected from a mesh vertex.

#include <cassert>
#include <cstdint>

namespace PlanarGeometry {

struct CVertex2 {
    double x = 0.0;      // first plane coordinate
    double y = 0.0;      // second plane coordinate
    int32_t index = 0;   // index of the mesh vertex the point came from

    CVertex2() = default;
    CVertex2(double px, double py, int32_t i) : x(px), y(py), index(i) {}

    // Coordinate by number: 0 is x, 1 is y.
    double operator[](int i) const
    {
        assert(i==0 || i==1);
        return i == 0 ? x : y;
    }
    double& operator[](int i)
    {
        assert(i==0 || i==1);
        return i == 0 ? x : y;
    }
};

// x ascending, equal x by y ascending.
inline bool LessXY(const CVertex2& a, const CVertex2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
// y ascending, equal y by x ascending.
inline bool LessYX(const CVertex2& a, const CVertex2& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }
// Exactly the same plane point.
inline bool SamePoint(const CVertex2& a, const CVertex2& b) { return a.x == b.x && a.y == b.y; }

}   // namespace PlanarGeometry
