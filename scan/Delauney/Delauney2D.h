#pragma once
// 2-D Delaunay triangulation of a scan's vertices, projected onto the plane across the scan
// direction: divide and conquer with alternating cuts (x, then y, ...) and the Guibas-Stolfi
// merge, on triangle records that know their three neighbours (see Tri2.h). Orientation and
// in-circle decisions come from the exact predicates (Predicates.h).

#include <memory>

#include "TriMesh/CVec3.h"
#include "TriMesh/DistrVector.h"
#include "scan/Delauney/Predicates.h"
#include "scan/Delauney/Tri2.h"
#include "scan/Delauney/Vertex2.h"

class CTriangleMesh;

namespace PlanarGeometry {

// State of the unit: the predicate settings of the running (or last) triangulation and the
// abort flag, set when ESC is seen during the divide step. One triangulation at a time, GUI thread.
extern PredicateContext DelauneyPredicates;
extern bool DelauneyAborted;

enum Axis { AxisX, AxisY };

// The workspace of one triangulation.
class CTriangleMesh2 {
public:
    using PointIt = CVertex2*;

    DistrVector<CVertex2> points;   // the projected points, as filled by the caller
    // The points the divide step works on: Triangulate moves `points` into this contiguous
    // array (emptying `points`), sorts it and keeps the distinct points in front (pointCount of
    // them). The records point into it. Contiguous storage lets the sorts and splits run on
    // plain pointers, several times faster than across chunks.
    std::unique_ptr<CVertex2[]> work;
    // Every record ever created, in creation order. The records are held by value in the chunked
    // container, so their addresses never change and they are freed with it.
    DistrVector<CTri2> triangles;
    int pointCount = 0;             // distinct points in `work` after Triangulate

    // Sorts the points, drops duplicates and triangulates. True when aborted with ESC.
    // `trimEdges` < 0 reads the setting "Triangulate.TrimEdges"; 0 or 1 decides directly.
    bool Triangulate(int trimEdges = -1);

    CTri2* DelauneyDivide(PointIt first, PointIt last, Axis axis);
    CTri2* DelauneyBase2(CVertex2* p0, CVertex2* p1);
    CTri2* DelauneyBase3(CVertex2* p0, CVertex2* p1, CVertex2* p2);
    CTri2* DeleteEdge(CTri2* hull, const CVertex2* keep);
    void TrimEdges(CTri2* hull, double limit);
    bool IsThinBorderTriangle(CTri2* hull, double limit);

    // The merge of two triangulated halves; `count` is the number of points in both halves (it
    // bounds the base-edge search).
    CTri2* FindBaseEdge(CTri2*& L, CTri2*& R, int count);
    CTri2* DelauneyMerge(CTri2* left, CTri2* right, int count);

    // A new record appended to `triangles`.
    CTri2* NewRecord(CVertex2* a, CVertex2* b, CVertex2* c)
    {
        triangles.PushBack(CTri2(a, b, c));
        return triangles.ChunkData(triangles.ChunkCount() - 1) + (triangles.LastCount() - 1);
    }

    // The hull record returned by the top divide call (null for fewer than three distinct points
    // or after an abort).
    CTri2* hull = nullptr;

};

// Two unit vectors u, v across `normal` with (u, v, normal) right-handed.
void MakePlaneBasis(CVec3 normal, CVec3& u, CVec3& v);

// Replaces the faces of `mesh` by the Delaunay triangulation of its vertices projected along
// `direction`. 0 when the faces were replaced, 1 when the user aborted with ESC (faces untouched).
int Delauney2DTriangulate(CTriangleMesh& mesh, const CVec3& direction, int extra);

// Called after every successful triangulation; the main window installs a function that switches
// the view to shaded display. Null (the default) does nothing.
extern void (*DelauneyShowShaded)();

}   // namespace PlanarGeometry
