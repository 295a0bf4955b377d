#pragma once
// Checks of a planar triangulation against exact arithmetic (ExactCheck.h): every face
// counterclockwise, every point of the set used, every edge shared by at most two faces (boundary
// edges once, on the convex hull), the faces covering exactly the convex hull, and every interior
// edge locally Delaunay (which makes the whole triangulation Delaunay).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tests/scan/ExactCheck.h"

namespace tricheck {

struct P {
    double x, y;
};
using Face = std::array<int, 3>;

inline int Orient(const P& a, const P& b, const P& c)
{
    // A generous floating filter, then the exact checker.
    const double d = (a.x - c.x) * (b.y - c.y) - (b.x - c.x) * (a.y - c.y);
    const double m = std::fabs((a.x - c.x) * (b.y - c.y)) + std::fabs((b.x - c.x) * (a.y - c.y));
    if (std::fabs(d) > 1e-10 * m) return d > 0 ? 1 : -1;
    return exactcheck::OrientSign(a.x, a.y, b.x, b.y, c.x, c.y);
}

inline int InCircle(const P& a, const P& b, const P& c, const P& d)
{
    const double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x, cdy = c.y - d.y;
    const double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
    const double det = al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) + cl * (adx * bdy - bdx * ady);
    const double perm = al * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) + bl * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                        cl * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
    if (std::fabs(det) > 1e-8 * perm) return det > 0 ? 1 : -1;
    return exactcheck::InCircleSign(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
}

// Convex hull (strict corners), counterclockwise, by the monotone chain.
inline std::vector<P> Hull(std::vector<P> p)
{
    std::sort(p.begin(), p.end(), [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end(), [](const P& a, const P& b) { return a.x == b.x && a.y == b.y; }), p.end());
    if (p.size() < 3) return p;
    std::vector<P> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && Orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    h.resize(k - 1);
    return h;
}

inline long double Area2(const P& a, const P& b, const P& c)
{
    return (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
           (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
}

// pts: the input points by index; faces: index triples. expectAll: every distinct point must be
// used (a triangulation without border trimming of a set that is not collinear).
inline void CheckDelaunay(const std::vector<P>& pts, const std::vector<Face>& faces, bool fullCircleTest = false)
{
    // Distinct points and which index stands for each.
    std::map<std::pair<double, double>, std::vector<int>> byPos;
    for (int i = 0; i < static_cast<int>(pts.size()); ++i) byPos[{pts[i].x, pts[i].y}].push_back(i);
    const std::vector<P> hull = Hull(pts);
    if (hull.size() < 3) {
        EXPECT_TRUE(faces.empty()) << "collinear input gives no face";
        return;
    }

    std::map<std::pair<int, int>, int> edgeFace;   // directed edge -> face
    std::set<int> used;
    long double area = 0;
    for (int f = 0; f < static_cast<int>(faces.size()); ++f) {
        const Face& t = faces[f];
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(t[k], 0);
            ASSERT_LT(t[k], static_cast<int>(pts.size()));
            used.insert(t[k]);
        }
        ASSERT_EQ(Orient(pts[t[0]], pts[t[1]], pts[t[2]]), 1) << "face " << f << " not counterclockwise";
        area += Area2(pts[t[0]], pts[t[1]], pts[t[2]]);
        for (int k = 0; k < 3; ++k) {
            const auto e = std::make_pair(t[k], t[(k + 1) % 3]);
            ASSERT_TRUE(edgeFace.emplace(e, f).second) << "edge used twice in one direction";
        }
    }
    // Every distinct point is a corner, exactly one index per position.
    for (const auto& [pos, idx] : byPos) {
        int n = 0;
        for (int i : idx) n += used.count(i) ? 1 : 0;
        ASSERT_EQ(n, 1) << "point " << pos.first << "," << pos.second << " used by " << n << " indices";
    }
    // The faces cover the hull: equal area, and every boundary edge has no point on its right.
    long double hullArea = 0;
    for (size_t i = 1; i + 1 < hull.size(); ++i) hullArea += Area2(hull[0], hull[i], hull[i + 1]);
    EXPECT_NEAR(static_cast<double>(area / hullArea), 1.0, 1e-9);
    int boundary = 0;
    for (const auto& [e, f] : edgeFace) {
        if (edgeFace.count({e.second, e.first})) continue;
        ++boundary;
        for (const P& h : hull) ASSERT_GE(Orient(pts[e.first], pts[e.second], h), 0) << "boundary edge inside the hull";
    }
    // Euler: F = 2n - 2 - b for a triangulation of n points with b points on the boundary.
    EXPECT_EQ(static_cast<long>(faces.size()), 2L * static_cast<long>(byPos.size()) - 2 - boundary);
    // Locally Delaunay across every interior edge.
    for (const auto& [e, f] : edgeFace) {
        auto it = edgeFace.find({e.second, e.first});
        if (it == edgeFace.end()) continue;
        const Face& t = faces[f];
        const Face& o = faces[it->second];
        int apex = -1;
        for (int k = 0; k < 3; ++k)
            if (o[k] != e.first && o[k] != e.second) apex = o[k];
        ASSERT_LE(InCircle(pts[t[0]], pts[t[1]], pts[t[2]], pts[apex]), 0) << "edge not Delaunay";
    }
    if (fullCircleTest) {
        for (const Face& t : faces)
            for (const auto& [pos, idx] : byPos)
                ASSERT_LE(InCircle(pts[t[0]], pts[t[1]], pts[t[2]], pts[idx[0]]), 0) << "point inside a circumcircle";
    }
}

}   // namespace tricheck
