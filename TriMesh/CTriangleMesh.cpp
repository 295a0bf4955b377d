// The mesh's records, accessors and placement.

#include "TriMesh/CTriangleMesh.h"

#include "TriMesh/Matrixop.h"
#include "core/CUserInterface.h"
#include "core/Errorandhelp.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The placed position of p under the matrix whose entry i is m(i): the one expression of
// TransformPoint, so a candidate placement is checked with the very numbers the mesh will give.
template <class Entry> inline CVec3 PlaceBy(Entry m, const CVec3& p)
{
    // Entries 3, 7, 11 and 15 are not read: the placement is taken as affine, without a
    // perspective divide.
    return CVec3(m(0) * p.x + m(4) * p.y + m(8) * p.z + m(12), m(1) * p.x + m(5) * p.y + m(9) * p.z + m(13),
                 m(2) * p.x + m(6) * p.y + m(10) * p.z + m(14));
}

bool UsablePoint(const CVec3& p)
{
    return IsUsableCoordinate(p.x) && IsUsableCoordinate(p.y) && IsUsableCoordinate(p.z);
}

} // namespace

CTriangleMesh::CTriangleMesh()
    : m_Grid(std::make_unique<CVoxel[][MESH_GRID_CELLS][MESH_GRID_CELLS]>(MESH_GRID_CELLS)),
      m_GridCells{MESH_GRID_CELLS, MESH_GRID_CELLS, MESH_GRID_CELLS}
{
    // m_Parm has no initialisers of its own, so this call gives it its first defined contents.
    ResetHeader();
}

CTriangleMesh::~CTriangleMesh() = default;

void CTriangleMesh::ResetHeader()
{
    // Zeroing first also settles what is not set below: the counts, Direction, State, CylBoxOn,
    // RenderSkip and the reserved bytes. Maintenance of the cylinder box is therefore off until
    // EnableCylinderBox is called.
    std::memset(&m_Parm, 0, sizeof m_Parm);
    m_Parm.Byte0 = 1;
    m_Parm.Byte1 = 0;
    m_Parm.Color[0] = 0.9f;
    m_Parm.Color[1] = 0.9f;
    m_Parm.Color[2] = 0.9f;
    m_Parm.Color[3] = 1.0f;
    double M[16];
    MatIdentity(M);
    SetMatrix(M);
    // The box and the cylinder box of a mesh without vertices (what the update gives).
    for (int a = 0; a < 3; ++a) {
        m_Parm.BoxMin[a] = MESH_BOX_START;
        m_Parm.BoxMax[a] = -MESH_BOX_START;
    }
    m_Parm.CylBoxMin[0] = 0.0;
    m_Parm.CylBoxMin[1] = 0.0;
    m_Parm.CylBoxMin[2] = MESH_BOX_START;
    m_Parm.CylBoxMax[0] = -MESH_BOX_START;
    m_Parm.CylBoxMax[1] = MESH_TWO_PI;
    m_Parm.CylBoxMax[2] = -MESH_BOX_START;
}

void CTriangleMesh::MakeEmpty()
{
    m_Vertices.Clear();
    m_FaceNormals.Clear();
    m_Faces.Clear();
    m_Render.Points.Clear();
    m_Render.Normals.Clear();
    m_Render.Triangles.Clear();
    m_Render.Valid = 0;
    ResetHeader();
    // The grid holds face indices; left filled, it would name faces that m_Faces no longer has.
    ClearSearchGrid();
}

void CTriangleMesh::StateDeleted()
{
    // A State of 1 survives a deletion, so smoothing stays switched off; another value, such as 2,
    // drops to 0.
    if (m_Parm.State != 1) m_Parm.State = 0;
}

// ---- Flags ----

uint16_t CTriangleMesh::ChangeVertexFlags(int i, int on, uint16_t bits)
{
    CVertex& v = m_Vertices.At(i);
    // The operands are promoted to int, so ~bits also has its high bits set; the cast brings the
    // word back to 16 bits. Flags 5 with bits 4 give 1 when cleared and 5 when set.
    v.m_Flags = on ? static_cast<uint16_t>(v.m_Flags | bits) : static_cast<uint16_t>(v.m_Flags & ~bits);
    return v.m_Flags;
}

uint16_t CTriangleMesh::ChangeFaceFlags(int f, int on, uint16_t bits)
{
    CFace3& face = m_Faces.At(f);
    face.m_Flags = on ? static_cast<uint16_t>(face.m_Flags | bits) : static_cast<uint16_t>(face.m_Flags & ~bits);
    return face.m_Flags;
}

void CTriangleMesh::ClearVertexFlags()
{
    for (CVertex& v : m_Vertices) v.m_Flags = 0;
}

void CTriangleMesh::ClearFaceFlags()
{
    for (CFace3& f : m_Faces) f.m_Flags = 0;
}

void CTriangleMesh::ClearFaceMarks()
{
    for (CFace3& f : m_Faces) f.m_Mark = 0;
}

void CTriangleMesh::ResizeVertices(int n)
{
    try {
        m_Vertices.Resize(n);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during building Mesh");
    }
}

void CTriangleMesh::ResizeFaces(int n)
{
    try {
        m_Faces.Resize(n);
        // Normals are found by face number, so both arrays must keep the same length. The new
        // normals hold nothing useful until they are computed.
        m_FaceNormals.Resize(n);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during building Mesh");
    }
}

// ---- Header fields ----

CVec3 CTriangleMesh::GetDirection() const
{
    return CVec3(m_Parm.Direction[0], m_Parm.Direction[1], m_Parm.Direction[2]);
}

void CTriangleMesh::SetDirection(const CVec3& d)
{
    m_Parm.Direction[0] = d.x;
    m_Parm.Direction[1] = d.y;
    m_Parm.Direction[2] = d.z;
}

void CTriangleMesh::GetColor(float rgba[4]) const
{
    // In the packed header Color starts at byte 34, which is not a multiple of four, so it is
    // copied as bytes instead of being read through a float pointer.
    std::memcpy(rgba, reinterpret_cast<const char*>(&m_Parm) + offsetof(MESHPARM, Color), 4 * sizeof(float));
}

void CTriangleMesh::SetColor(float r, float g, float b, float a)
{
    m_Parm.Color[0] = r;
    m_Parm.Color[1] = g;
    m_Parm.Color[2] = b;
    m_Parm.Color[3] = a;
}

CVec3 CTriangleMesh::GetBoxMin() const { return CVec3(m_Parm.BoxMin[0], m_Parm.BoxMin[1], m_Parm.BoxMin[2]); }
CVec3 CTriangleMesh::GetBoxMax() const { return CVec3(m_Parm.BoxMax[0], m_Parm.BoxMax[1], m_Parm.BoxMax[2]); }
CVec3 CTriangleMesh::GetCylBoxMin() const
{
    return CVec3(m_Parm.CylBoxMin[0], m_Parm.CylBoxMin[1], m_Parm.CylBoxMin[2]);
}
CVec3 CTriangleMesh::GetCylBoxMax() const
{
    return CVec3(m_Parm.CylBoxMax[0], m_Parm.CylBoxMax[1], m_Parm.CylBoxMax[2]);
}

void CTriangleMesh::GetMatrix(double M[16]) const
{
    std::memcpy(M, reinterpret_cast<const char*>(&m_Parm) + offsetof(MESHPARM, Matrix), 16 * sizeof(double));
}

void CTriangleMesh::SetMatrix(const double M[16])
{
    // Matrix starts at byte 50, unaligned for a double, hence the byte copy here and in GetMatrix.
    // The box, the cylinder box and the grid keep describing the old placement after this.
    std::memcpy(reinterpret_cast<char*>(&m_Parm) + offsetof(MESHPARM, Matrix), M, 16 * sizeof(double));
}

// ---- Placement ----

void CTriangleMesh::ResetMatrix()
{
    double M[16];
    MatIdentity(M);
    SetMatrix(M);
}

CVec3 CTriangleMesh::TransformPoint(const CVec3& p) const
{
    return PlaceBy([this](int i) { return m_Parm.Matrix[i]; }, p);
}

CVec3 CTriangleMesh::TransformVector(const CVec3& v) const
{
    // The translation in entries 12 to 14 is left out: a direction does not change when the scan
    // is moved.
    return CVec3(m_Parm.Matrix[0] * v.x + m_Parm.Matrix[4] * v.y + m_Parm.Matrix[8] * v.z,
                 m_Parm.Matrix[1] * v.x + m_Parm.Matrix[5] * v.y + m_Parm.Matrix[9] * v.z,
                 m_Parm.Matrix[2] * v.x + m_Parm.Matrix[6] * v.y + m_Parm.Matrix[10] * v.z);
}

// Takes off the translation, then solves the 3x3 system by cofactors. With a matrix that doubles
// and then moves x by 10, the point (14, 0, 0) gives dx = 4, A = 4 and det = 8, so x = 4 * 4 / 8 =
// 2; TransformPoint takes it back to 2 * 2 + 10 = 14.
CVec3 CTriangleMesh::InverseTransformPoint(const CVec3& p) const
{
    double M[16];
    GetMatrix(M);
    const double dx = p.x - M[12], dy = p.y - M[13], dz = p.z - M[14];
    // R row r, column c is M[4c + r]. Solve R q = d with the adjugate.
    const double a = M[0], b = M[4], c = M[8];
    const double d = M[1], e = M[5], f = M[9];
    const double g = M[2], h = M[6], i = M[10];
    // These are the cofactors of the first row, so the determinant below is its expansion along
    // that row.
    const double A = e * i - f * h, B = f * g - d * i, C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    if (det == 0.0 || !std::isfinite(det)) {
        // No inverse: the transpose, exact for a rotation.
        return CVec3(dx * M[0] + dy * M[1] + dz * M[2], dx * M[4] + dy * M[5] + dz * M[6],
                     dx * M[8] + dy * M[9] + dz * M[10]);
    }
    const double D = c * h - b * i, E = a * i - c * g, F = b * g - a * h;
    const double G = b * f - c * e, H = c * d - a * f, I = a * e - b * d;
    // inverse = adj / det, adj = transpose of the cofactor matrix
    return CVec3((A * dx + D * dy + G * dz) / det, (B * dx + E * dy + H * dz) / det,
                 (C * dx + F * dy + I * dz) / det);
}

// ---- The coordinate limit of the readers ----

MeshLimit CTriangleMesh::CoordinateLimitLevel(const double M[16], const CVec3* positions) const
{
    if (!AreUsableCoordinates(M, 16)) return MeshLimit::Beyond;
    const auto entry = [M](int i) { return M[i]; };
    MeshLimit level = MeshLimit::Fits;
    int i = 0;
    for (const CVertex& v : m_Vertices) {
        // positions is read in the order of m_Vertices and must hold one entry for each vertex.
        const CVec3& q = positions ? positions[i] : v.m_Pos;
        ++i;
        if (!UsablePoint(q)) return MeshLimit::Beyond;
        // Once the level is Reopens the placed test is skipped, but the loop goes on, since a
        // later object position may still lower the result to Beyond.
        if (level == MeshLimit::Fits && !UsablePoint(PlaceBy(entry, q))) level = MeshLimit::Reopens;
    }
    return level;
}

MeshLimit CTriangleMesh::CoordinateLimitLevel() const
{
    double M[16];
    GetMatrix(M);
    return CoordinateLimitLevel(M);
}

bool CTriangleMesh::FitsCoordinateLimit(const double M[16], const CVec3* positions) const
{
    return CoordinateLimitLevel(M, positions) == MeshLimit::Fits;
}

bool CTriangleMesh::FitsCoordinateLimit() const { return CoordinateLimitLevel() == MeshLimit::Fits; }

bool CTriangleMesh::CheckEditWithinLimit(const double M[16], const CVec3* positions) const
{
    const MeshLimit after = CoordinateLimitLevel(M, positions);
    // Levels compare in their declared order. A scan now at Reopens may go to Reopens again but
    // not to Beyond, and one that Fits must keep fitting. When the result fits, the second pass
    // over the vertices for the current level is saved.
    if (after == MeshLimit::Fits || after >= CoordinateLimitLevel()) return true;
    ReportBeyondCoordinateLimit();
    return false;
}

MeshLimit CTriangleMesh::PointLimitLevel(const CVec3& p) const
{
    if (!UsablePoint(p)) return MeshLimit::Beyond;
    return UsablePoint(TransformPoint(p)) ? MeshLimit::Fits : MeshLimit::Reopens;
}

int ReportBeyondCoordinateLimit()
{
    return ErrorMessage("The scan would lie beyond the largest coordinate that project and scan files can hold "
                        "(%g mm): once saved, it could not be opened again.\n\n"
                        "The change is refused; the scan stays as it was.",
                        MAX_MESH_COORDINATE);
}

// ---- Placement edits ----

bool CTriangleMesh::Translate(const CVec3& v, const MeshChangeHook& beforeChange)
{
    double M[16];
    GetMatrix(M);
    // The move is tried on a copy, so a refusal leaves the header untouched.
    M[12] += v.x;
    M[13] += v.y;
    M[14] += v.z;
    if (!CheckEditWithinLimit(M)) return false;
    if (beforeChange) beforeChange();
    if (v.Length() == 0.0) return true;
    m_Parm.Matrix[12] += v.x;
    m_Parm.Matrix[13] += v.y;
    m_Parm.Matrix[14] += v.z;
    // A translation shifts every placed coordinate by the same amount, so the box can follow
    // without a pass over the vertices.
    m_Parm.BoxMin[0] += v.x;
    m_Parm.BoxMin[1] += v.y;
    m_Parm.BoxMin[2] += v.z;
    m_Parm.BoxMax[0] += v.x;
    m_Parm.BoxMax[1] += v.y;
    m_Parm.BoxMax[2] += v.z;
    // Radii do not shift with v: a point at (3, 4) has radius 5, and moved by 3 along x it has
    // about 7.2. This box is therefore computed anew, after the matrix has changed.
    if (m_Parm.CylBoxOn == 1) UpdateCylinderBox();
    MoveSearchGrid(this, v);
    return true;
}

bool CTriangleMesh::Rotate(const CVec3& angles, const MeshChangeHook& beforeChange)
{
    double M[16];
    GetMatrix(M);
    // The turns do not commute, so the order X, Y, Z is part of the result.
    MatRotate(angles.x, 1.0, 0.0, 0.0, M);
    MatRotate(angles.y, 0.0, 1.0, 0.0, M);
    MatRotate(angles.z, 0.0, 0.0, 1.0, M);
    return ChangePlacement(M, beforeChange);
}

bool CTriangleMesh::ChangePlacement(const double M[16], const MeshChangeHook& beforeChange)
{
    if (!CheckEditWithinLimit(M)) return false;
    if (beforeChange) beforeChange();
    SetMatrix(M);
    // The box of a turned scan cannot be derived from the old box, so everything that depends on
    // the placement is rebuilt, unlike in Translate.
    UpdateDerivedData();
    return true;
}

// Changes the stored vertex positions and leaves the matrix alone. The new positions are worked
// out in a separate array first, so that they can be checked against the limit and dropped without
// a trace when the edit is refused.
bool CTriangleMesh::Scale(const CVec3& centre, const CVec3& factors, const MeshChangeHook& beforeChange)
{
    const bool scales = factors.x > 0.0 && factors.y > 0.0 && factors.z > 0.0;
    std::vector<CVec3> moved;
    if (scales) {
        try {
            moved.reserve(static_cast<size_t>(VertexCount()));
        } catch (const std::bad_alloc&) {
            // This call does not return, so the room is certain below and push_back never has to
            // allocate.
            ReportOutOfMemory("during scaling Mesh");
        }
        for (const CVertex& v : m_Vertices) {
            CVec3 p = TransformPoint(v.m_Pos);
            // The distance from centre is multiplied on each axis: centre 10, factor 2 and
            // coordinate 13 give 10 + 2 * 3 = 16. The point is placed at this stage, so the next
            // line takes it back to object coordinates.
            for (int a = 0; a < 3; ++a) p[a] = centre[a] + factors[a] * (p[a] - centre[a]);
            moved.push_back(InverseTransformPoint(p));
        }
    }
    double M[16];
    GetMatrix(M);
    // Without scaling the present positions are tested against themselves; the level cannot drop,
    // so the call passes and beforeChange still runs.
    if (!CheckEditWithinLimit(M, scales ? moved.data() : nullptr)) return false;
    if (beforeChange) beforeChange();
    if (!scales) return true;
    size_t i = 0;
    for (CVertex& v : m_Vertices) v.m_Pos = moved[i++];
    UpdateDerivedData();
    return true;
}

// The farthest point of a rectangle from the origin is one of its corners, so four distances
// suffice. A box of x from -3 to 1 and y from -4 to 2 gives 5, from the corner (-3, -4). A mesh
// without vertices gives a huge radius, not 0, because of its inverted start box.
double CTriangleMesh::MaxRadius() const
{
    const double x0 = m_Parm.BoxMin[0], y0 = m_Parm.BoxMin[1];
    const double x1 = m_Parm.BoxMax[0], y1 = m_Parm.BoxMax[1];
    double r = std::sqrt(x0 * x0 + y0 * y0);
    const double r1 = std::sqrt(x1 * x1 + y0 * y0);
    const double r2 = std::sqrt(x1 * x1 + y1 * y1);
    const double r3 = std::sqrt(x0 * x0 + y1 * y1);
    if (r1 > r) r = r1;
    if (r2 > r) r = r2;
    if (r3 > r) r = r3;
    return r;
}

void CTriangleMesh::SetMatrixFromAxes(const CVec3& origin, const CVec3& xAxis, const CVec3& yAxis,
                                      const CVec3& zAxis)
{
    double M[16];
    const CVec3* axes[3] = {&xAxis, &yAxis, &zAxis};
    // Axis r fills row r, so yAxis.z lands in M[4 * 2 + 1] = M[9]. A placed coordinate is then the
    // dot product of the point with that axis, plus the matching component of origin.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) M[4 * c + r] = (*axes[r])[c];
    M[3] = M[7] = M[11] = 0.0;
    M[12] = origin.x;
    M[13] = origin.y;
    M[14] = origin.z;
    M[15] = 1.0;
    // Neither the coordinate limit is checked nor derived data updated here; the caller has to run
    // UpdateDerivedData.
    SetMatrix(M);
}

// ---- Out of memory ----

[[noreturn]] void ReportOutOfMemory(const char* where)
{
    try {
        // Building the text may itself fail for lack of memory, so it happens inside the try
        // block.
        std::string text = "No more memory available! (";
        text += where ? where : "";
        text += ")\n\n\nTry disable memory for fast rendering and try again.\n\n"
                "How to do it: Go to menu View | Settings | Rendering and disable \"Fast rendering\"";
        UI().MessageBox("Out of memory", text, MsgIcon::Error, MsgButtons::Ok);
    } catch (...) {
        // Not even the message could be shown; the program ends all the same.
    }
    // std::exit does not unwind the stack: locals of the callers are not destroyed, while static
    // objects are.
    std::exit(1);
}
