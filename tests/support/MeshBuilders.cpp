/*
 * Builds simple test shapes into a triangle mesh and offers checks on the result. The shape
 * functions append to what the mesh already holds: they take the index of their first new vertex
 * and number their faces from it, so several shapes can share one mesh. They end in Finish, which
 * refreshes the mesh's computed data or leaves that to the caller. The other functions test the
 * face lists of the vertices, capture a mesh's state for comparison, and pass a mesh through a
 * temporary file.
 */
#include "tests/support/MeshBuilders.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// With update false the mesh keeps just the added vertices and faces, so a caller can append
// several shapes and pay for the two update calls once, with the last one.
void Finish(CTriangleMesh& mesh, bool update)
{
    if (!update) return;
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
}

} // namespace

void BuildCube(CTriangleMesh& mesh, const CVec3& lo, const CVec3& hi, bool update)
{
    const int b = mesh.VertexCount();
    // The bits of v choose the corner: 1 for x, 2 for y, 4 for z. So v = 5 gives (hi.x, lo.y,
    // hi.z).
    for (int v = 0; v < 8; ++v)
        mesh.AddVertex(v & 1 ? hi.x : lo.x, v & 2 ? hi.y : lo.y, v & 4 ? hi.z : lo.z);
    // Corners run counter-clockwise seen from outside, as long as lo is below hi on each axis;
    // swapping two of them would turn that face's normal inwards.
    static const int faces[12][3] = {
        {0, 2, 1}, {1, 2, 3},   // -Z
        {4, 5, 6}, {5, 7, 6},   // +Z
        {0, 1, 4}, {1, 5, 4},   // -Y
        {2, 6, 3}, {3, 6, 7},   // +Y
        {0, 4, 2}, {2, 4, 6},   // -X
        {1, 3, 5}, {3, 7, 5},   // +X
    };
    for (const auto& f : faces) mesh.AddFace(b + f[0], b + f[1], b + f[2]);
    Finish(mesh, update);
}

// Puts one vertex at each pole and stacks - 1 rings between them, so stacks must be at least 2 and
// slices at least 3. With 8 slices and 4 stacks that is 3 * 8 + 2 = 26 vertices and 8 + 32 + 8 =
// 48 faces.
void BuildSphere(CTriangleMesh& mesh, const CVec3& centre, double radius, int slices, int stacks,
                 bool update)
{
    const double pi = std::numbers::pi;
    const int north = mesh.AddVertex(centre.x, centre.y, centre.z + radius);
    const int first = mesh.VertexCount();
    for (int k = 1; k < stacks; ++k) {
        const double theta = pi * k / stacks;
        const double rho = radius * std::sin(theta), z = radius * std::cos(theta);
        for (int i = 0; i < slices; ++i) {
            const double phi = 2.0 * pi * i / slices;
            mesh.AddVertex(centre.x + rho * std::cos(phi), centre.y + rho * std::sin(phi), centre.z + z);
        }
    }
    const int south = mesh.AddVertex(centre.x, centre.y, centre.z - radius);
    // Rings count from 1, since the pole is no ring; the modulo joins the last slice to the first
    // without a duplicate seam vertex.
    auto ring = [&](int k, int i) { return first + (k - 1) * slices + (i % slices); };
    for (int i = 0; i < slices; ++i) mesh.AddFace(north, ring(1, i), ring(1, i + 1));
    for (int k = 1; k + 1 < stacks; ++k)
        for (int i = 0; i < slices; ++i) {
            const int a = ring(k, i), b = ring(k, i + 1), c = ring(k + 1, i), d = ring(k + 1, i + 1);
            mesh.AddFace(a, c, d);
            mesh.AddFace(a, d, b);
        }
    for (int i = 0; i < slices; ++i) mesh.AddFace(ring(stacks - 1, i), south, ring(stacks - 1, i + 1));
    Finish(mesh, update);
}

// The axis is the z axis. There are rings + 1 circles of vertices, and rings must be at least 1
// because it divides the height. Side faces point outwards when z1 is above z0.
void BuildCylinder(CTriangleMesh& mesh, double radius, double z0, double z1, int segments, int rings,
                   bool caps, bool update)
{
    const double pi = std::numbers::pi;
    const int first = mesh.VertexCount();
    for (int j = 0; j <= rings; ++j) {
        const double z = z0 + (z1 - z0) * j / rings;
        for (int i = 0; i < segments; ++i) {
            const double phi = 2.0 * pi * i / segments;
            mesh.AddVertex(radius * std::cos(phi), radius * std::sin(phi), z);
        }
    }
    auto at = [&](int j, int i) { return first + j * segments + (i % segments); };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            const int a = at(j, i), b = at(j, i + 1), c = at(j + 1, i), d = at(j + 1, i + 1);
            mesh.AddFace(a, b, d);
            mesh.AddFace(a, d, c);
        }
    if (caps) {
        const int bottom = mesh.AddVertex(0.0, 0.0, z0);
        const int top = mesh.AddVertex(0.0, 0.0, z1);
        for (int i = 0; i < segments; ++i) {
            // The bottom fan runs the other way round from the top one, so that both caps face
            // outwards.
            mesh.AddFace(bottom, at(0, i + 1), at(0, i));
            mesh.AddFace(top, at(rings, i), at(rings, i + 1));
        }
    }
    Finish(mesh, update);
}

// Makes nx by ny cells of two triangles, facing +z for positive dx and dy. height receives the
// final x and y, origin included, and its result is added to origin.z; an empty function gives a
// flat field.
void BuildHeightField(CTriangleMesh& mesh, const CVec3& origin, int nx, int ny, double dx, double dy,
                      const std::function<double(double, double)>& height, bool update)
{
    const int first = mesh.VertexCount();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double x = origin.x + i * dx, y = origin.y + j * dy;
            mesh.AddVertex(x, y, origin.z + (height ? height(x, y) : 0.0));
        }
    auto at = [&](int i, int j) { return first + j * (nx + 1) + i; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
            mesh.AddFace(a, b, d);
            mesh.AddFace(a, d, c);
        }
    Finish(mesh, update);
}

void BuildGrid(CTriangleMesh& mesh, const CVec3& origin, int nx, int ny, double dx, double dy, bool update)
{
    BuildHeightField(mesh, origin, nx, ny, dx, dy, nullptr, update);
}

// The hexagon lies in the plane of the given x, with radius 100 around y = z = 0. The hub sits at
// y = 10, off the middle, so the six triangles differ in shape.
void BuildHexagonFan(CTriangleMesh& mesh, double x, bool update)
{
    const double pi = std::numbers::pi;
    const int centre = mesh.AddVertex(x, 10, 0);
    for (int i = 0; i < 6; ++i) mesh.AddVertex(x, 100 * std::cos(i * pi / 3), 100 * std::sin(i * pi / 3));
    for (int i = 0; i < 6; ++i) mesh.AddFace(centre, centre + 1 + i, centre + 1 + (i + 1) % 6);
    Finish(mesh, update);
}

void BuildSlantedTriangle(CTriangleMesh& mesh, double x, double size, bool update)
{
    const int a = mesh.AddVertex(x, 1e9, 0);
    const int b = mesh.AddVertex(x, 1e9, size);
    const int c = mesh.AddVertex(x - size, 1e9, 0);
    mesh.AddFace(a, b, c);
    Finish(mesh, update);
}

// Rebuilds each vertex's face list from the face corners and compares it with the stored one.
// Order counts too: the lists must be ascending by face index. Returns the first fault found, or
// an empty string.
std::string CheckMeshConsistency(const CTriangleMesh& mesh)
{
    const int nv = mesh.VertexCount(), nf = mesh.FaceCount();
    std::vector<std::vector<int>> expected(static_cast<size_t>(nv));
    for (int f = 0; f < nf; ++f)
        for (int c = 0; c < 3; ++c) {
            const int v = mesh.GetFaceCorner(f, c);
            if (v < 0 || v >= nv)
                return "face " + std::to_string(f) + " corner " + std::to_string(c) + " is " + std::to_string(v);
            auto& l = expected[static_cast<size_t>(v)];
            // Faces are visited in order, so looking at the last entry is enough to list a face
            // once even if it uses the vertex at two corners.
            if (l.empty() || l.back() != f) l.push_back(f);
        }
    for (int v = 0; v < nv; ++v) {
        const CIndexList& l = mesh.GetVertex(v)->GetFaceList();
        const std::vector<int> have(l.begin(), l.end());
        if (have != expected[static_cast<size_t>(v)]) {
            std::string s = "vertex " + std::to_string(v) + " lists";
            for (int f : have) s += " " + std::to_string(f);
            s += " instead of";
            for (int f : expected[static_cast<size_t>(v)]) s += " " + std::to_string(f);
            return s;
        }
    }
    return std::string();
}

SavedMeshState SavedMeshState::Of(const CTriangleMesh& mesh)
{
    SavedMeshState s;
    for (int i = 0; i < mesh.VertexCount(); ++i) s.positions.push_back(mesh.GetVertexPos(i));
    for (int f = 0; f < mesh.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) s.corners.push_back(mesh.GetFaceCorner(f, c));
    mesh.GetMatrix(s.matrix);
    s.boxMin = mesh.GetBoxMin();
    s.boxMax = mesh.GetBoxMax();
    return s;
}

// Exact comparison without tolerance. The matrix is compared byte by byte, and a face whose
// corners are merely rotated counts as a change.
bool SavedMeshState::operator==(const SavedMeshState& other) const
{
    return positions == other.positions && corners == other.corners &&
           std::memcmp(matrix, other.matrix, sizeof matrix) == 0 && boxMin == other.boxMin && boxMax == other.boxMax;
}

// Returns 0 on success, 1 when no temporary file can be opened, else the code of the failing
// SaveMesh or LoadMesh. After a failed save, back is left untouched.
int ReadBackThroughProjectBlock(CTriangleMesh& mesh, CTriangleMesh& back)
{
    std::FILE* f = std::tmpfile();
    if (!f) return 1;
    int r = mesh.SaveMesh(f);
    if (r == 0) {
        // Loading must start at the first byte, and a stream needs repositioning between writing
        // and reading.
        std::rewind(f);
        r = back.LoadMesh(f);
    }
    std::fclose(f);
    return r;
}
