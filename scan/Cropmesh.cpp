#include "scan/Cropmesh.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Progressbar.h"
#include "scan/Planes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace {

// The cut vertices of the edges that cross the plane, one per edge whatever face asks for it.
class CEdgeCuts {
public:
    CEdgeCuts(CTriangleMesh* mesh, const CVec3& P, const CVec3& n) : m_mesh(mesh), m_P(P), m_n(n) {}

    int Cut(int a, int b)
    {
        if (a > b) std::swap(a, b);
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
        auto it = m_cuts.find(key);
        if (it != m_cuts.end()) return it->second;
        // Always from the lower index to the higher, so the point is the same for both faces.
        const CVec3 p0 = m_mesh->TransformPoint(m_mesh->GetVertexPos(a));
        const CVec3 p1 = m_mesh->TransformPoint(m_mesh->GetVertexPos(b));
        CVec3 X;
        if (!IntersectSegmentPlane(m_P, m_n, p0, p1, X)) {
            // The corners lie on opposite sides by more than the rounding of the side test, so
            // the segment always meets the plane; guard against a degenerate normal anyway.
            X = (p0 + p1) * 0.5;
        }
        // The cut point lies on the edge. Rounding must not carry it off the edge's box, placed
        // or in object coordinates, or a scan that reaches the coordinate limit of the readers
        // could be cut into one that no longer reopens.
        KeepWithin(X, p0, p1);
        const int k = AddCutVertex(m_mesh, X);
        CVec3 q = m_mesh->GetVertexPos(k);
        KeepWithin(q, m_mesh->GetVertexPos(a), m_mesh->GetVertexPos(b));
        m_mesh->SetVertexPos(k, q);
        m_cuts.emplace(key, k);
        return k;
    }

private:
    // Each coordinate of p moved into the range the two ends span on that axis.
    static void KeepWithin(CVec3& p, const CVec3& e0, const CVec3& e1)
    {
        for (int a = 0; a < 3; ++a) p[a] = std::clamp(p[a], std::min(e0[a], e1[a]), std::max(e0[a], e1[a]));
    }

    CTriangleMesh* m_mesh;
    CVec3 m_P, m_n;
    std::unordered_map<uint64_t, int> m_cuts;
};

void FlagFace(CTriangleMesh* mesh, int f)
{
    mesh->ChangeFaceFlags(f, 1, 1);
}

} // namespace

int AddCutVertex(CTriangleMesh* mesh, const CVec3& X)
{
    const CVec3 p = mesh->InverseTransformPoint(X);
    const int k = mesh->AddVertex(p.x, p.y, p.z);
    mesh->SetVertexFlags(k, 0);
    mesh->GetVertex(k)->ClearFaces();
    return k;
}

int AddSplitFace(CTriangleMesh* mesh, int a, int b, int c, int source)
{
    mesh->AddFace(a, b, c);
    const int f = mesh->FaceCount() - 1;
    mesh->SetFaceFlags(f, 0);
    mesh->ChangeFaceFlags(f, (mesh->GetFaceFlags(source) & 1) ? 1 : 0, 1);
    mesh->GetVertex(a)->AddFace(f);
    mesh->GetVertex(b)->AddFace(f);
    mesh->GetVertex(c)->AddFace(f);
    return f;
}

int CropMeshByPlane(CTriangleMesh* mesh, const CVec3& P, const CVec3& n)
{
    // Sides of every corner, by the one test that classification and splitting share.
    const int nv0 = mesh->VertexCount();
    std::vector<int8_t> side(static_cast<size_t>(nv0));
    for (int v = 0; v < nv0; ++v)
        side[static_cast<size_t>(v)] =
            static_cast<int8_t>(CropSideOfPlane(P, n, mesh->TransformPoint(mesh->GetVertexPos(v))));
    auto sideOf = [&](int v) { return v < nv0 ? side[static_cast<size_t>(v)] : 0; }; // cut vertices lie on the plane

    // 1. Sorting.
    const int nf = mesh->FaceCount();
    std::vector<int> A, B, C;
    StartProgress("Sorting faces...", nf);
    const int sortStep = nf / 50 + 1;
    for (int f = 0; f < nf; ++f) {
        if (f % sortStep == 0) StepProgress(f);
        if (mesh->GetFaceFlags(f) & 1) continue;
        const int code = ClassifySides(sideOf(mesh->GetFaceCorner(f, 0)), sideOf(mesh->GetFaceCorner(f, 1)),
                                       sideOf(mesh->GetFaceCorner(f, 2)));
        switch (code) {
        case 1: case 5: case 6: FlagFace(mesh, f); break;
        case 7: A.push_back(f); break;
        case 8: B.push_back(f); break;
        case 9: C.push_back(f); break;
        default: break;
        }
    }
    EndProgress();

    // 2. The first vertex the cut adds.
    const int first = mesh->VertexCount();
    CEdgeCuts cuts(mesh, P, n);

    // 3.
    const int total = 3 * static_cast<int>(A.size()) + 3 * static_cast<int>(B.size()) + 2 * static_cast<int>(C.size());
    StartProgress("Creating new faces...", total);
    const int createStep = total / 5 + 1;
    int item = 0;
    auto step = [&](int count) {
        const int before = item;
        item += count;
        if (before / createStep != item / createStep) StepProgress(item);
    };

    // 4. - - + : split at the one kept corner; the part at the kept corner crosses through a corner.
    for (int f : B) {
        const int c0 = mesh->GetFaceCorner(f, 0), c1 = mesh->GetFaceCorner(f, 1), c2 = mesh->GetFaceCorner(f, 2);
        const int s0 = sideOf(c0), s1 = sideOf(c1);
        if (s0 == 1) {
            const int k = cuts.Cut(c0, c1);
            C.push_back(AddSplitFace(mesh, c0, k, c2, f));
            FlagFace(mesh, AddSplitFace(mesh, k, c1, c2, f));
        } else if (s1 == 1) {
            const int k = cuts.Cut(c1, c2);
            C.push_back(AddSplitFace(mesh, c0, c1, k, f));
            FlagFace(mesh, AddSplitFace(mesh, c0, k, c2, f));
        } else {
            const int k = cuts.Cut(c0, c2);
            C.push_back(AddSplitFace(mesh, k, c1, c2, f));
            FlagFace(mesh, AddSplitFace(mesh, c0, c1, k, f));
        }
        step(3);
    }
    // 5. + + - : split at the one cut corner.
    for (int f : A) {
        const int c0 = mesh->GetFaceCorner(f, 0), c1 = mesh->GetFaceCorner(f, 1), c2 = mesh->GetFaceCorner(f, 2);
        const int s0 = sideOf(c0), s1 = sideOf(c1);
        if (s0 == -1) {
            const int k = cuts.Cut(c0, c1);
            C.push_back(AddSplitFace(mesh, c0, k, c2, f));
            AddSplitFace(mesh, k, c1, c2, f);
        } else if (s1 == -1) {
            const int k = cuts.Cut(c1, c2);
            C.push_back(AddSplitFace(mesh, c0, c1, k, f));
            AddSplitFace(mesh, c0, k, c2, f);
        } else {
            const int k = cuts.Cut(c0, c2);
            C.push_back(AddSplitFace(mesh, k, c1, c2, f));
            AddSplitFace(mesh, c0, c1, k, f);
        }
        step(3);
    }
    // 6. + - 0 : split through the corner on the plane.
    for (int f : C) {
        const int c0 = mesh->GetFaceCorner(f, 0), c1 = mesh->GetFaceCorner(f, 1), c2 = mesh->GetFaceCorner(f, 2);
        const int s0 = sideOf(c0), s1 = sideOf(c1), s2 = sideOf(c2);
        if (s0 != 0 && s1 == 0) {
            const int k = cuts.Cut(c0, c2);
            if (s2 == 1) {
                AddSplitFace(mesh, k, c1, c2, f);
                FlagFace(mesh, AddSplitFace(mesh, c0, c1, k, f));
            } else {
                AddSplitFace(mesh, c0, c1, k, f);
                FlagFace(mesh, AddSplitFace(mesh, c1, c2, k, f));
            }
        } else if (s0 != 0 && s2 == 0) {
            const int k = cuts.Cut(c1, c0);
            if (s0 == 1) {
                AddSplitFace(mesh, c0, k, c2, f);
                FlagFace(mesh, AddSplitFace(mesh, k, c1, c2, f));
            } else {
                AddSplitFace(mesh, k, c1, c2, f);
                FlagFace(mesh, AddSplitFace(mesh, c0, k, c2, f));
            }
        } else {
            const int k = cuts.Cut(c1, c2);
            if (s1 == 1) {
                AddSplitFace(mesh, c0, c1, k, f);
                FlagFace(mesh, AddSplitFace(mesh, c0, k, c2, f));
            } else {
                AddSplitFace(mesh, c0, k, c2, f);
                FlagFace(mesh, AddSplitFace(mesh, c0, c1, k, f));
            }
        }
        step(2);
    }
    EndProgress();

    // 7. The faces that were split go by their mark with the other flagged faces; no face
    // index is held across a deletion.
    const int listed = static_cast<int>(A.size() + B.size() + C.size());
    StartProgress("Deleting old faces...", listed);
    const int delStep = listed / 20 + 1;
    int done = 0;
    for (const std::vector<int>* list : {&A, &B, &C})
        for (int f : *list) {
            FlagFace(mesh, f);
            if (++done % delStep == 0) StepProgress(done);
        }
    EndProgress();

    // 8. Each crossing edge was cut once, so doubles are rare; merge any all the same.
    RemoveDoubleVertices(mesh, first);
    return 0;
}

void RemoveDoubleVertices(CTriangleMesh* mesh, int first)
{
    if (first < 0) first = 0;
    const int count = mesh->VertexCount();
    if (first >= count) return;
    StartProgress("Finding double vertices...", count - first);
    const int findStep = (count - first) / 20 + 1;

    // Sorted by x, a vertex needs comparing only with its neighbours within 1e-6 in x.
    std::vector<int> order(static_cast<size_t>(count - first));
    std::iota(order.begin(), order.end(), first);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const double xa = mesh->GetVertexPos(a).x, xb = mesh->GetVertexPos(b).x;
        return xa != xb ? xa < xb : a < b;
    });
    std::vector<uint8_t> merged(static_cast<size_t>(count - first), 0);
    auto isMerged = [&](int v) -> uint8_t& { return merged[static_cast<size_t>(v - first)]; };
    for (size_t i = 0; i < order.size(); ++i) {
        if (i % static_cast<size_t>(findStep) == 0) StepProgress(static_cast<int>(i));
        const int q0 = order[i];
        if (isMerged(q0)) continue;
        // The lowest index of the group keeps its place.
        std::vector<int> group{q0};
        const CVec3 pq = mesh->GetVertexPos(q0);
        for (size_t j = i + 1; j < order.size(); ++j) {
            const int s = order[j];
            const CVec3 ps = mesh->GetVertexPos(s);
            if (ps.x - pq.x >= 1e-6) break;
            if (!isMerged(s) && std::fabs(ps.y - pq.y) < 1e-6 && std::fabs(ps.z - pq.z) < 1e-6) group.push_back(s);
        }
        if (group.size() < 2) continue;
        const int q = *std::min_element(group.begin(), group.end());
        for (int s : group) {
            if (s == q) continue;
            const std::vector<int32_t> faces(mesh->GetVertex(s)->GetFaceList().begin(),
                                             mesh->GetVertex(s)->GetFaceList().end());
            for (int32_t f : faces) {
                for (int c = 0; c < 3; ++c)
                    if (mesh->GetFaceCorner(f, c) == s) {
                        mesh->SetFaceCorner(f, c, q);
                        break;
                    }
                mesh->GetVertex(q)->AddFace(f);
            }
            mesh->GetVertex(s)->ClearFaces();
            isMerged(s) = 1;
        }
    }
    EndProgress();

    // Remove the merged vertices, highest index first, each exchanged with the last vertex.
    StartProgress("Removing double vertices...", count);
    for (int v = count - 1; v >= first; --v) {
        if (!isMerged(v)) continue;
        const int last = mesh->VertexCount() - 1;
        if (v != last) mesh->SwapVertices(v, last);
        mesh->m_Vertices.PopBack();
    }
    EndProgress();
}
