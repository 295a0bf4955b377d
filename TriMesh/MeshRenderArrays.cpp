// Render arrays of the mesh: float copies of the corners and normals in chunks that are handed
// to OpenGL one chunk per call. Built here without OpenGL; drawn by TriMesh/gl/.

#include "TriMesh/MeshRenderArrays.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/ParallelParts.h"
#include "TriMesh/RenderPreparation.h"
#include "core/CUserInterface.h"
#include "core/Errorandhelp.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// Limits reported by the driver; 3000 until a context has reported them.
std::atomic<int> g_maxElementsVertices{3000};
std::atomic<int> g_maxElementsIndices{3000};

RENDER_VIEW_LINK g_viewLink;

// Status-bar panel of the hint texts.
constexpr int HintPanel = 5;

void ShowHint(const char* text)
{
    UI().SetPanelText(HintPanel, text);
    UI().DispatchPending();
}

// The unit normal of face f as stored, or worked out from its corners when the normals have
// not been computed for every face.
CVec3 FaceNormalOf(const CTriangleMesh& mesh, int f)
{
    if (f < mesh.m_FaceNormals.Size())
        return mesh.m_FaceNormals.At(f);
    const CVec3 p0 = mesh.GetFaceVertexPos(f, 0);
    CVec3 n = CrossProduct(mesh.GetFaceVertexPos(f, 1) - p0, mesh.GetFaceVertexPos(f, 2) - p0);
    const double l = n.Length();
    return l > 0.0 ? n / l : CVec3(0, 0, 0);
}

} // namespace

void SetRenderLimits(int maxElementsVertices, int maxElementsIndices)
{
    g_maxElementsVertices = maxElementsVertices;
    g_maxElementsIndices = maxElementsIndices;
}

void GetRenderLimits(int& maxElementsVertices, int& maxElementsIndices)
{
    maxElementsVertices = g_maxElementsVertices;
    maxElementsIndices = g_maxElementsIndices;
}

int RenderChunkLength(int maxElementsVertices, int maxElementsIndices)
{
    const int m = std::min({maxElementsVertices, maxElementsIndices, 1000000});
    return (m / 3) * 3;
}

void SetRenderViewLink(const RENDER_VIEW_LINK& link)
{
    g_viewLink = link;
}

RENDER_SETTINGS CurrentRenderSettings()
{
    RENDER_SETTINGS s;
    if (g_viewLink.Read)
        g_viewLink.Read(s.FastRendering, s.DisplayMode);
    GetRenderLimits(s.MaxElementsVertices, s.MaxElementsIndices);
    return s;
}

void StoreRenderDisplayMode(int32_t displayMode)
{
    if (g_viewLink.SetDisplayMode)
        g_viewLink.SetDisplayMode(displayMode);
}

RenderArrayResult SizeRenderArrays(CTriangleMesh& mesh, RENDER_SETTINGS& settings, bool& fill,
                                   MVec<FVECTOR3>::Spare* spare)
{
    fill = false;
    mesh.FreeRenderArrays();
    const int vertexCount = mesh.VertexCount();
    if (!settings.FastRendering || vertexCount <= 0)
        return RENDER_ARRAYS_OK;

    const int length = RenderChunkLength(settings.MaxElementsVertices, settings.MaxElementsIndices);
    if (length <= 0)
        return RENDER_ARRAYS_BAD_LIMITS;

    OPENGL_VECTORS& r = mesh.m_Render;
    const int faceCount = mesh.FaceCount();
    if (faceCount <= 0)
        settings.DisplayMode = 0;
    try {
        r.Points.SetChunkSize(length);
        r.Triangles.SetChunkSize(length);
        r.Normals.SetChunkSize(length);
        if (settings.DisplayMode != 0) {
            r.Normals.ResizeForOverwrite(3 * static_cast<int64_t>(faceCount), spare);
            r.Triangles.ResizeForOverwrite(3 * static_cast<int64_t>(faceCount), spare);
        } else {
            r.Points.ResizeForOverwrite(vertexCount, spare);
        }
    } catch (const std::bad_alloc&) {
        // Not the end of the program: the mesh is drawn without arrays.
        mesh.FreeRenderArrays();
        return RENDER_ARRAYS_NO_MEMORY;
    }
    fill = true;
    return RENDER_ARRAYS_OK;
}

RenderArrayResult BuildRenderArrays(CTriangleMesh& mesh, RENDER_SETTINGS& settings, const FVECTOR3* positions)
{
    bool fill = false;
    const RenderArrayResult result = SizeRenderArrays(mesh, settings, fill);
    if (!fill)
        return result;
    OPENGL_VECTORS& r = mesh.m_Render;
    const int vertexCount = mesh.VertexCount();
    const int faceCount = mesh.FaceCount();
    // Every element is written by exactly one part; the arrays come out as appending the
    // elements one by one in order gives them.
    if (settings.DisplayMode != 0) {
        const int length3 = r.Triangles.ChunkSize();   // a multiple of 3: a face never spans two chunks
        RunParts(faceCount, WorkParts(faceCount, 32768), [&](int, int64_t b, int64_t e) {
            for (int64_t f = b; f < e; ++f) {
                const FVECTOR3 n = ToFVECTOR3(FaceNormalOf(mesh, static_cast<int>(f)));
                const CFace3& face = *mesh.GetFace(static_cast<int>(f));
                const int chunk = static_cast<int>(3 * f / length3), slot = static_cast<int>(3 * f % length3);
                FVECTOR3* nrm = r.Normals.ChunkData(chunk) + slot;
                FVECTOR3* tri = r.Triangles.ChunkData(chunk) + slot;
                for (int c = 0; c < 3; ++c) {
                    nrm[c] = n;
                    tri[c] = positions ? positions[face[c]] : ToFVECTOR3(mesh.GetVertexPos(face[c]));
                }
            }
        });
    } else {
        RunParts(vertexCount, WorkParts(vertexCount, 32768), [&](int, int64_t b, int64_t e) {
            for (int64_t i = b; i < e; ++i)
                r.Points.At(i) = positions ? positions[i] : ToFVECTOR3(mesh.GetVertexPos(static_cast<int>(i)));
        });
    }
    r.Valid = 1;
    return RENDER_ARRAYS_OK;
}

bool RenderArraysMatch(const CTriangleMesh& mesh, int32_t displayMode)
{
    const OPENGL_VECTORS& r = mesh.m_Render;
    if (!r.Valid)
        return false;
    return displayMode != 0 ? r.Triangles.Size() > 0 : r.Points.Size() > 0;
}

void CTriangleMesh::FreeRenderArrays()
{
    m_Render.Points.Clear();
    m_Render.Normals.Clear();
    m_Render.Triangles.Clear();
    m_Render.Valid = 0;
}

// The end of a preparation for rendering: the hint cleared, or the message or hint that says
// why the scan is drawn without arrays. 0 when the arrays were built.
static int ReportRenderArrays(RenderArrayResult result)
{
    switch (result) {
    case RENDER_ARRAYS_OK:
        ShowHint("");
        return 0;
    case RENDER_ARRAYS_BAD_LIMITS:
        ErrorMessage("OpenGL Error: VecLength<=0!");
        return 1;
    case RENDER_ARRAYS_NO_MEMORY:
        // The scan is drawn without arrays; the hint tells why it may draw slowly.
        ShowHint("Not enough memory for fast rendering");
        return 1;
    }
    return 1;
}

int CTriangleMesh::PrepareRendering()
{
    RENDER_SETTINGS settings = CurrentRenderSettings();
    if (!settings.FastRendering || VertexCount() <= 0)
        return 0;
    ShowHint("Preparing for rendering...");
    const int32_t modeBefore = settings.DisplayMode;
    const RenderArrayResult result = BuildRenderArrays(*this, settings, nullptr);
    if (settings.DisplayMode != modeBefore)
        StoreRenderDisplayMode(settings.DisplayMode);
    return ReportRenderArrays(result);
}

RenderPreparation::RenderPreparation(CTriangleMesh& mesh) : m_Mesh(mesh), m_Settings(CurrentRenderSettings())
{
    // The present arrays end here; their memory serves the new ones.
    MVec<FVECTOR3>::Spare spare;
    try {
        mesh.m_Render.Points.GiveChunks(spare);
        mesh.m_Render.Normals.GiveChunks(spare);
        mesh.m_Render.Triangles.GiveChunks(spare);
    } catch (const std::bad_alloc&) {
        spare.blocks.clear();
    }
    mesh.FreeRenderArrays();
    if (!m_Settings.FastRendering || mesh.VertexCount() <= 0) {
        m_Active = false;   // nothing to build
        return;
    }
    ShowHint("Preparing for rendering...");
    m_ModeBefore = m_Settings.DisplayMode;
    bool fill = false;
    m_Result = SizeRenderArrays(mesh, m_Settings, fill, &spare);
    if (fill) {
        m_Faces = m_Settings.DisplayMode != 0;
        m_Points = !m_Faces;
        m_Length3 = mesh.m_Render.Triangles.ChunkSize();
    }
}

int RenderPreparation::Finish()
{
    if (!m_Active)
        return 0;
    if (m_Faces || m_Points)
        m_Mesh.m_Render.Valid = 1;
    if (m_Settings.DisplayMode != m_ModeBefore)
        StoreRenderDisplayMode(m_Settings.DisplayMode);
    return ReportRenderArrays(m_Result);
}
