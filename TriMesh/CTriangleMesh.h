#pragma once
// The triangle mesh that holds a scan.
//
// Vertex positions are stored unplaced, in object coordinates. Where the scan stands in the
// machine's space is given by the 4x4 placement matrix of the header (column-major, element
// 4c + r is row r, column c; translation in 12, 13, 14): every placed position is read through
// it, and moving or rotating the scan changes only the matrix.
//
// Besides vertices and faces the mesh keeps derived data: every vertex's face list
// (UpdateTriangleList), and the placed bounding box, one unit normal per face, the cylinder
// box, the render arrays and a 20 x 20 x 20 search grid (UpdateDerivedData). Every change of
// vertices, faces or matrix ends with these updates (after a change of faces UpdateTriangleList
// comes first); only Translate moves the derived data itself.
//
// Threads: the mesh is created, changed and destroyed on the GUI thread. While compensation
// jobs run, their threads read it through the const accessors only (counts, positions, faces,
// normals, matrix, box, TransformPoint/TransformVector, MaxRadius).
//
// Memory: an allocation failure inside a mesh operation shows the out-of-memory box and ends the
// program (ReportOutOfMemory); no exception leaves the mesh's operations. Clone reports a
// failure by returning null.
//
// Source files: CTriangleMesh.cpp (records, accessors, placement), MeshDerivedData.cpp,
// MeshEditing.cpp, MeshBlock.cpp (project file block), MeshRenderArrays.cpp (render arrays).

#include "TriMesh/CFace3.h"
#include "TriMesh/CIndexList.h"
#include "TriMesh/CVec3.h"
#include "TriMesh/CVertex.h"
#include "TriMesh/CVoxel.h"
#include "TriMesh/DistrVector.h"
#include "TriMesh/MVec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The largest single-precision value held as a double: start value of the box searches, and
// the box of a mesh without vertices (min +MESH_BOX_START, max -MESH_BOX_START).
constexpr double MESH_BOX_START = 3.4028234663852886e38;
// 2 pi, the fixed angle entry of the cylinder box maximum.
constexpr double MESH_TWO_PI = 6.283185307179586;
// RenderSkip value that makes UpdateDerivedData stop before the render arrays and the grid.
constexpr int32_t MESH_RENDER_SKIP = 123456;
// Cells of the search grid per axis.
constexpr int MESH_GRID_CELLS = 20;
// A face whose box reaches more cells than this is listed once in the grid's shared list
// instead of in every cell it reaches: no face takes more than this many cell entries.
constexpr int MESH_GRID_SHARED_CELLS = 32;

// Run by an edit of the placement or of the vertex positions once the edit is certain and before
// anything changes: the caller's undo copy.
using MeshChangeHook = std::function<void()>;

// How far a scan keeps within the coordinate limit of the readers, in ascending order
// (CTriangleMesh::CoordinateLimitLevel).
enum class MeshLimit { Beyond, Reopens, Fits };

#pragma pack(push, 1)
// The mesh header: the same bytes in memory and in the project file (little-endian).
// Members of a packed record may lie unaligned: read and write them by value (the accessors of
// CTriangleMesh copy them), never through pointers or references.
struct MESHPARM {
    uint8_t Byte0;          // 1 in every new mesh; not read
    uint8_t Byte1;          // 0 in every new mesh; not read
    uint32_t NumVertices;   // refreshed from the vertex array when the mesh is saved
    uint32_t NumFaces;      // refreshed when saved
    double Direction[3];    // direction in which the scan was taken
    float Color[4];         // red, green, blue, alpha, 0 to 1
    double Matrix[16];      // placement, column-major
    double BoxMin[3];       // smallest placed x, y, z of the vertices
    double BoxMax[3];       // largest placed x, y, z
    uint8_t State;          // 0 normally; smoothing does nothing while it is not 0
    uint8_t CylBoxOn;       // 1 when the cylinder box is maintained
    double CylBoxMin[3];    // (0, 0, smallest z)
    double CylBoxMax[3];    // (largest radius, 2 pi, largest z)
    int32_t RenderSkip;     // MESH_RENDER_SKIP: no render arrays and no search grid
    uint8_t Reserved[1944]; // carried unchanged
    uint16_t ReservedWord;  // carried unchanged
};
#pragma pack(pop)
static_assert(sizeof(MESHPARM) == 2226);
static_assert(offsetof(MESHPARM, Byte0) == 0);
static_assert(offsetof(MESHPARM, Byte1) == 1);
static_assert(offsetof(MESHPARM, NumVertices) == 2);
static_assert(offsetof(MESHPARM, NumFaces) == 6);
static_assert(offsetof(MESHPARM, Direction) == 10);
static_assert(offsetof(MESHPARM, Color) == 34);
static_assert(offsetof(MESHPARM, Matrix) == 50);
static_assert(offsetof(MESHPARM, BoxMin) == 178);
static_assert(offsetof(MESHPARM, BoxMax) == 202);
static_assert(offsetof(MESHPARM, State) == 226);
static_assert(offsetof(MESHPARM, CylBoxOn) == 227);
static_assert(offsetof(MESHPARM, CylBoxMin) == 228);
static_assert(offsetof(MESHPARM, CylBoxMax) == 252);
static_assert(offsetof(MESHPARM, RenderSkip) == 276);
static_assert(offsetof(MESHPARM, Reserved) == 280);
static_assert(offsetof(MESHPARM, ReservedWord) == 2224);

// The render arrays of a mesh (object coordinates, floats), built by PrepareRendering.
struct OPENGL_VECTORS {
    MVec<FVECTOR3> Points;     // one per vertex, filled only in points mode
    MVec<FVECTOR3> Normals;    // three equal entries per face, aligned with Triangles
    MVec<FVECTOR3> Triangles;  // the three corners of every face
    uint8_t Valid = 0;         // 1 when the arrays are filled
};

class CTriangleMesh {
public:
    CTriangleMesh();
    ~CTriangleMesh();
    CTriangleMesh(const CTriangleMesh&) = delete;            // copies are made with Clone
    CTriangleMesh& operator=(const CTriangleMesh&) = delete;

    // ---- Data (read directly by the readers, the drawing and the picking) ----
    DistrVector<CVertex> m_Vertices;
    DistrVector<CVec3> m_FaceNormals;   // unit normal per face, object coordinates
    DistrVector<CFace3> m_Faces;
    OPENGL_VECTORS m_Render;
    MESHPARM m_Parm;
    // The search grid, indexed m_Grid[i][j][k] along x, y, z (placed coordinates).
    std::unique_ptr<CVoxel[][MESH_GRID_CELLS][MESH_GRID_CELLS]> m_Grid;
    CVoxel m_GridBox;                    // box of the whole grid; its list holds 0 once built
    int32_t m_GridCells[3];              // cells along x, y, z (20 each)
    CSharedFaces m_GridShared;           // the faces that reach too many cells to be listed in each
    std::string m_FileName;              // the file the scan came from

    // ---- Counts and access (indices are not tested) ----
    int VertexCount() const { return m_Vertices.Size(); }
    int FaceCount() const { return m_Faces.Size(); }
    CVertex* GetVertex(int i) { return &m_Vertices.At(i); }
    const CVertex* GetVertex(int i) const { return &m_Vertices.At(i); }
    CFace3* GetFace(int f) { return &m_Faces.At(f); }
    const CFace3* GetFace(int f) const { return &m_Faces.At(f); }
    CVec3 GetVertexPos(int i) const { return m_Vertices.At(i).m_Pos; }
    void SetVertexPos(int i, const CVec3& p) { m_Vertices.At(i).m_Pos = p; }
    int GetFaceCorner(int f, int c) const { return m_Faces.At(f)[c]; }
    void SetFaceCorner(int f, int c, int v) { m_Faces.At(f)[c] = v; }
    void SetFace(int f, int a, int b, int c) { m_Faces.At(f).SetCorners(a, b, c); }
    CVec3 GetFaceVertexPos(int f, int c) const { return m_Vertices.At(m_Faces.At(f)[c]).m_Pos; }
    CVec3 GetFaceNormal(int f) const { return m_FaceNormals.At(f); }

    uint16_t GetVertexFlags(int i) const { return m_Vertices.At(i).m_Flags; }
    void SetVertexFlags(int i, uint16_t w) { m_Vertices.At(i).m_Flags = w; }
    uint16_t GetFaceFlags(int f) const { return m_Faces.At(f).m_Flags; }
    void SetFaceFlags(int f, uint16_t w) { m_Faces.At(f).m_Flags = w; }
    // Sets (on 1) or clears (on 0) the given bits; returns the new word.
    uint16_t ChangeVertexFlags(int i, int on, uint16_t bits);
    uint16_t ChangeFaceFlags(int f, int on, uint16_t bits);
    void ClearVertexFlags();   // every vertex's flag word := 0
    void ClearFaceFlags();     // every face's flag word := 0
    void ClearFaceMarks();     // every face's work mark := 0

    uint8_t GetStateFlag() const { return m_Parm.State; }
    void SetStateFlag(uint8_t b) { m_Parm.State = b; }
    // From now on the cylinder box is maintained.
    void EnableCylinderBox() { m_Parm.CylBoxOn = 1; }

    // New vertices as default-constructed (position unset); ResizeFaces sizes the normals too.
    void ResizeVertices(int n);
    void ResizeFaces(int n);
    void ReserveVertices(int) {}
    void ReserveFaces(int) {}

    // ---- Header fields by value ----
    CVec3 GetDirection() const;
    void SetDirection(const CVec3& d);
    void GetColor(float rgba[4]) const;
    void SetColor(float r, float g, float b, float a);
    CVec3 GetBoxMin() const;
    CVec3 GetBoxMax() const;
    CVec3 GetCylBoxMin() const;
    CVec3 GetCylBoxMax() const;
    void GetMatrix(double M[16]) const;
    // Sets the placement matrix; the caller runs UpdateDerivedData.
    void SetMatrix(const double M[16]);

    // ---- Placement ----
    void ResetMatrix();
    CVec3 TransformPoint(const CVec3& p) const;    // R p + t
    CVec3 TransformVector(const CVec3& v) const;   // R v
    // The inverse of TransformPoint: R^-1 (p - t), for any regular R (scan coordinate systems
    // need not be orthonormal). A singular R (never built by the program) falls back to R^T.
    CVec3 InverseTransformPoint(const CVec3& p) const;

    // ---- The coordinate limit of the readers ----
    // How far the scan placed by M, with its vertices at positions (object coordinates, one per
    // vertex; null: where they are now), keeps within MAX_MESH_COORDINATE. Fits: every entry of M,
    // every object position and every placed position, computed as TransformPoint computes it (so
    // the placed box as well); only such a scan saves into a project that reopens and exports to
    // files that the readers take again. Reopens: only placed positions lie beyond, so the
    // project's mesh block still takes it (an earlier release placed scans so). Beyond otherwise.
    MeshLimit CoordinateLimitLevel(const double M[16], const CVec3* positions = nullptr) const;
    // The level of the scan as it is.
    MeshLimit CoordinateLimitLevel() const;
    // Whether the level of M and positions is Fits.
    bool FitsCoordinateLimit(const double M[16], const CVec3* positions = nullptr) const;
    // Whether the scan as it is lies within the limit.
    bool FitsCoordinateLimit() const;
    // Whether an edit to placement M and positions keeps the scan within the limit as far as it
    // is now (the level does not drop, see CoordinateLimitLevel); otherwise the refusal of the
    // edit is shown (ReportBeyondCoordinateLimit) and the result is false. So a scan that lies
    // beyond already (made by no reader) may be edited, but an edit never takes away what lets
    // it save and reopen.
    bool CheckEditWithinLimit(const double M[16], const CVec3* positions = nullptr) const;
    // The level of the object position p alone under the current placement (its entries not
    // looked at): Fits when p and its place are within the limit, Reopens when p only.
    MeshLimit PointLimitLevel(const CVec3& p) const;

    // The edits of the placement below refuse a result beyond the coordinate limit (see
    // CheckEditWithinLimit): the refusal is shown, nothing changes, beforeChange does not run and
    // the result is false. Otherwise beforeChange (when given) runs before anything changes, also
    // for an edit that turns out to change nothing, and the result is true.
    // Moves the placement by v; box, cylinder box and grid are moved along (no full update).
    bool Translate(const CVec3& v, const MeshChangeHook& beforeChange = {});
    // Turns the scan about the world X, then Y, then Z axis by angles (degrees) about the
    // world origin (M := Rz Ry Rx M), then UpdateDerivedData.
    bool Rotate(const CVec3& angles, const MeshChangeHook& beforeChange = {});
    // Scales the placed scan along the world axes about centre; nothing when a factor <= 0.
    bool Scale(const CVec3& centre, const CVec3& factors, const MeshChangeHook& beforeChange = {});
    // Makes M the placement, then UpdateDerivedData.
    bool ChangePlacement(const double M[16], const MeshChangeHook& beforeChange = {});
    // Distance from the world Z axis of the farthest XY corner of the placed box.
    double MaxRadius() const;
    // Rows of the rotation are the scan's axes, the translation its origin.
    void SetMatrixFromAxes(const CVec3& origin, const CVec3& xAxis, const CVec3& yAxis,
                           const CVec3& zAxis);

    // ---- Derived data (MeshDerivedData.cpp) ----
    void UpdateTriangleList();
    void UpdateDerivedData();
    // Unit normal of face f in n and false; true for a degenerate face (n the zero vector).
    bool ComputeFaceNormal(int f, CVec3& n) const;
    void ComputeFaceNormals();
    // Normalised (P1 - P0) x (P2 - P0) without a test for degenerate faces.
    CVec3 UnitFaceNormal(int f) const;
    CVec3 FaceCentroid(int f) const;
    void UpdateCylinderBox();
    // Empties the face lists of the grid cells, the shared list and the grid box: nothing can
    // be picked.
    void ClearSearchGrid();
    // The faces whose box reaches grid cell [i][j][k], in ascending order: the cell's own list
    // merged with the shared faces that reach it.
    void GetGridCellFaces(int i, int j, int k, std::vector<int32_t>& faces) const;
    // Number of grid cell i, j, k in the shared list's count per cell.
    static constexpr int GridCellNumber(int i, int j, int k) { return (i * MESH_GRID_CELLS + j) * MESH_GRID_CELLS + k; }
    // Ray-triangle test of face f (placed coordinates, TriMesh/Hitsinglemesh.cpp): the point on
    // the face's plane and its distance along dir are written whenever the face is not degenerate
    // and not parallel to the ray; true when the point lies on the face (edges included).
    bool RayHitsFace(int f, const CVec3& origin, const CVec3& dir, CVec3& point, double& t) const;

    // ---- Render arrays (MeshRenderArrays.cpp, built by the render-array code) ----
    // Builds the render arrays for the current view settings. 0 when built or not needed;
    // 1 when they could not be built (unusable OpenGL limits, with its message, or memory ran
    // out); then the arrays are left empty and not valid. Never throws; never ends the program.
    int PrepareRendering();
    // Empties the three arrays and sets Valid to 0. Never throws.
    void FreeRenderArrays();
    // Drawing (defined in the drawing library): Render, DrawTriangles, DrawPoints,
    // DrawTriangleArrays, DrawPointArrays.
    int Render();
    void DrawTriangles();
    void DrawPoints();
    void DrawTriangleArrays();
    void DrawPointArrays();

    // ---- Building and editing (MeshEditing.cpp) ----
    int AddVertex(double x, double y, double z);
    void AddFace(int a, int b, int c);
    bool IsCollapsedTriangle(int a, int b, int c) const;
    // Whether two corners of the triangle (a, b, c) lie within 1e-8 of each other; when they do
    // and list is given, list holds the coincident corners, ascending (all three, or the pair).
    bool CoincidentCorners(int a, int b, int c, CIndexList* list) const;
    bool AddFaceOrCollapse(int a, int b, int c, CIndexList& list);
    // Merges the coincident vertices that AddFaceOrCollapse collected: every face goes through
    // the entries in order, and an entry re-points the first corner that is one of its
    // duplicates (its second and third index) to its representative (its first index). False
    // when there is no entry, or when ESC ended the merge (then *aborted, when given, is true and
    // the faces are partly re-pointed).
    bool FilterMesh(const std::vector<CIndexList>& lists, bool* aborted = nullptr);

    bool DeleteSelected();
    bool DeleteFlaggedFaces();
    bool DeleteUnusedVertices();
    bool DeleteSelectedVertices();
    void DeleteFace(int f);
    void SwapFaces(int a, int b);
    void SwapVertices(int a, int b);
    void ReplaceFaceIndex(int a, int b);
    void ReplaceVertexIndex(int a, int b);
    // Deletes the faces whose three corners carry the same non-zero border code, clears every
    // vertex flag word; returns the number of faces deleted.
    int DeleteBorderFaces();

    CIndexList GetVertexNeighbours(int v) const;
    CIndexList GetEdgeFaces(int a, int b) const;
    bool IsBorderVertex(int v) const;
    // Mean area of every fourth face (0 without faces).
    double MeanTriangleArea() const;
    // Mean face-list length of every third vertex (0 without vertices).
    double MeanValence() const;

    // Smooths the vertex positions; false, with the refusal shown and every position kept, when
    // a smoothed vertex would lie beyond the coordinate limit (rounding alone can take a vertex at
    // the limit across it).
    bool Smooth(double factor);
    void FlipFaces();
    // Mirrors about the turning axis; refused as the placement edits above are.
    bool MirrorAngle(const MeshChangeHook& beforeChange = {});
    // A copy for undo (header, file name, positions, vertex flags, faces); face lists, normals,
    // render arrays and grid are not built. Null when memory ran out.
    CTriangleMesh* Clone() const;

    // ---- Project file block (MeshBlock.cpp) ----
    // 0 when written, 1 after a reported failure.
    int SaveMesh(FILE* file);
    // 0 when a complete, consistent block was read and the mesh rebuilt; a face that names one
    // vertex twice is left out (the header's face count is then the number kept). 1 after a
    // reported failure, leaving an empty mesh (no vertices, no faces, nothing to draw, pick or
    // machine).
    int LoadMesh(FILE* file);

    // Makes the mesh empty and consistent: no vertices, faces, normals, render arrays or grid
    // entries; the header as in a new mesh; the file name is kept.
    void MakeEmpty();

private:
    void ResetHeader();
    void StateDeleted();   // after a deletion: State := 0 unless it is 1
};

// Rebuilds the search grid of mesh from its faces and box; nothing for null.
void BuildSearchGrid(CTriangleMesh* mesh);
// Moves the grid box and every cell by v.
void MoveSearchGrid(CTriangleMesh* mesh, const CVec3& v);

// x moved to the nearest multiple of |step|, halves away from zero; x itself when step is 0.
double SnapToGrid(double x, double step);

// Shows that an edit of the scan is refused because its result would lie beyond the coordinate
// limit of the readers; returns 1.
int ReportBeyondCoordinateLimit();

// Shows the "Out of memory" box naming where and ends the program with exit code 1.
[[noreturn]] void ReportOutOfMemory(const char* where);
