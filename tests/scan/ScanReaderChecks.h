#pragma once
// Checks shared by the scan-reader tests: loading with a fresh mesh, and looking at a read mesh
// from outside (flags, edges by position, orientation).

#include "TriMesh/CTriangleMesh.h"
#include "tests/support/MeshBuilders.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ScanLoad {
    int rc = -1;
    std::unique_ptr<CTriangleMesh> mesh;
};

inline ScanLoad LoadWith(int (*reader)(CTriangleMesh&, const std::string&), const std::string& path)
{
    ScanLoad r;
    r.mesh = std::make_unique<CTriangleMesh>();
    r.rc = reader(*r.mesh, path);
    return r;
}

inline CVec3 PlacedVertex(const CTriangleMesh& m, int i) { return m.TransformPoint(m.GetVertexPos(i)); }

inline int NonZeroVertexFlags(const CTriangleMesh& m)
{
    int k = 0;
    for (int i = 0; i < m.VertexCount(); ++i) k += m.GetVertexFlags(i) != 0;
    return k;
}

// Shortest edge of any face (object coordinates); infinity without faces.
inline double ShortestEdge(const CTriangleMesh& m)
{
    double best = INFINITY;
    for (int f = 0; f < m.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c)
            best = std::min(best, Length(m.GetFaceVertexPos(f, (c + 1) % 3) - m.GetFaceVertexPos(f, c)));
    return best;
}

// The edges of the faces, identified by the positions of their ends (rounded to 1e-6 mm), so
// that separate vertices at the same place count as one point.
struct PositionEdges {
    using Key = std::array<long long, 3>;
    struct Use {
        int faces = 0;
        int forward = 0;   // uses in the direction from the smaller to the larger key
        CVec3 a, b;
    };
    std::map<std::pair<Key, Key>, Use> edges;

    static Key KeyOf(const CVec3& p)
    {
        return {std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6)};
    }

    explicit PositionEdges(const CTriangleMesh& m)
    {
        for (int f = 0; f < m.FaceCount(); ++f)
            for (int c = 0; c < 3; ++c) {
                const CVec3 p = m.GetFaceVertexPos(f, c), q = m.GetFaceVertexPos(f, (c + 1) % 3);
                Key a = KeyOf(p), b = KeyOf(q);
                const bool fwd = a < b;
                Use& u = edges[fwd ? std::make_pair(a, b) : std::make_pair(b, a)];
                ++u.faces;
                u.forward += fwd;
                u.a = p;
                u.b = q;
            }
    }

    // Describes the first edge that is not shared by exactly two faces in opposite directions,
    // leaving out the edges for which allowedOpen is true (they must then have one face). Empty
    // when every edge passes.
    std::string FirstBadEdge(const std::function<bool(const CVec3&, const CVec3&)>& allowedOpen) const
    {
        for (const auto& [key, u] : edges) {
            const bool open = allowedOpen(u.a, u.b);
            const bool ok = open ? u.faces == 1 : (u.faces == 2 && u.forward == 1);
            if (!ok)
                return "edge (" + std::to_string(u.a.x) + ", " + std::to_string(u.a.y) + ", " + std::to_string(u.a.z) +
                       ") - (" + std::to_string(u.b.x) + ", " + std::to_string(u.b.y) + ", " + std::to_string(u.b.z) +
                       ") has " + std::to_string(u.faces) + " faces, " + std::to_string(u.forward) + " forward" +
                       (open ? " (border)" : "");
        }
        return {};
    }
};
