// Drawing the scan: immediate mode or the render arrays, as points, outline or shaded faces.
// The view's fast-rendering switch and display mode come from the current view record.

#include "TriMesh/gl/MeshDrawing.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "appstate/VIEW.h"
#include "core/CUserInterface.h"

#include <GL/gl.h>

namespace {

// Status-bar panel of the hint texts.
constexpr int HintPanel = 5;

// The OpenGL primitive of a display mode: outline (2) draws a line loop per face, every other
// non-zero mode shaded triangles.
GLenum FacePrimitive(int32_t displayMode)
{
    return displayMode == VIEW_OUTLINE ? GL_LINE_LOOP : GL_TRIANGLES;
}

// Steps 1 to 5 of the face drawing: polygon mode, matrix, culling, blending, colour, placement,
// lighting.
void BeginFaces(const CTriangleMesh& mesh, int32_t displayMode)
{
    glPolygonMode(GL_FRONT_AND_BACK, displayMode == VIEW_OUTLINE ? GL_LINE : GL_FILL);
    glPushMatrix();
    float color[4];
    mesh.GetColor(color);
    // An opaque scan shows both of its sides; a transparent one keeps back-face culling.
    if (color[3] == 1.0f)
        glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4fv(color);
    double matrix[16];
    mesh.GetMatrix(matrix);
    glMultMatrixd(matrix);
    glEnable(GL_LIGHTING);
}

void EndFaces()
{
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glPopMatrix();
}

void BeginPoints(const CTriangleMesh& mesh)
{
    glPushMatrix();
    float color[4];
    mesh.GetColor(color);
    glColor4fv(color);
    double matrix[16];
    mesh.GetMatrix(matrix);
    glMultMatrixd(matrix);
    glDisable(GL_LIGHTING);
}

void EndPoints()
{
    glEnable(GL_LIGHTING);
    glPopMatrix();
}

// The display mode the mesh is drawn with: a mesh without faces is always drawn as points.
int32_t EffectiveDisplayMode(const CTriangleMesh& mesh)
{
    return mesh.FaceCount() > 0 ? View.DisplayMode : VIEW_POINTS;
}

} // namespace

void QueryRenderLimits()
{
    GLint vertices = 0, indices = 0;
    glGetIntegerv(GL_MAX_ELEMENTS_VERTICES, &vertices);
    glGetIntegerv(GL_MAX_ELEMENTS_INDICES, &indices);
    SetRenderLimits(vertices, indices);
}

int CTriangleMesh::Render()
{
    const int32_t mode = EffectiveDisplayMode(*this);
    if (View.FastRendering) {
        // The arrays hold one kind of data (points or faces). When they are missing (freed for a
        // calculation, or not buildable) or of the other kind (the display mode changed since
        // they were built), the scan is drawn without them instead of vanishing.
        if (RenderArraysMatch(*this, mode)) {
            if (mode != VIEW_POINTS)
                DrawTriangleArrays();
            else
                DrawPointArrays();
            return 0;
        }
    } else {
        // Painting must not dispatch messages: the text only is set; it stays until the next hint.
        UI().SetPanelText(HintPanel, "Rendering...");
    }
    if (mode != VIEW_POINTS)
        DrawTriangles();
    else
        DrawPoints();
    return 0;
}

void CTriangleMesh::DrawTriangles()
{
    const int32_t mode = View.DisplayMode;
    BeginFaces(*this, mode);
    const int faceCount = FaceCount();
    const bool haveNormals = m_FaceNormals.Size() >= faceCount;
    const GLenum primitive = FacePrimitive(mode);
    if (primitive == GL_TRIANGLES) {
        // Independent triangles: one begin/end for all faces draws the same as one per face.
        glBegin(GL_TRIANGLES);
        for (int f = 0; f < faceCount; ++f) {
            const CFace3& face = m_Faces.At(f);
            if (haveNormals) {
                const CVec3 n = m_FaceNormals.At(f);
                glNormal3d(n.x, n.y, n.z);
            }
            for (int c = 0; c < 3; ++c) {
                const CVec3 p = m_Vertices.At(face[c]).m_Pos;
                glVertex3d(p.x, p.y, p.z);
            }
        }
        glEnd();
    } else {
        for (int f = 0; f < faceCount; ++f) {
            const CFace3& face = m_Faces.At(f);
            glBegin(primitive);
            if (haveNormals) {
                const CVec3 n = m_FaceNormals.At(f);
                glNormal3d(n.x, n.y, n.z);
            }
            for (int c = 0; c < 3; ++c) {
                const CVec3 p = m_Vertices.At(face[c]).m_Pos;
                glVertex3d(p.x, p.y, p.z);
            }
            glEnd();
        }
    }
    EndFaces();
}

void CTriangleMesh::DrawTriangleArrays()
{
    const MVec<FVECTOR3>& triangles = m_Render.Triangles;
    const MVec<FVECTOR3>& normals = m_Render.Normals;
    if (triangles.ChunkCount() == 0)
        return;
    BeginFaces(*this, View.DisplayMode);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    const int chunks = triangles.ChunkCount();
    for (int i = 0; i < chunks; ++i) {
        const int length = triangles.ChunkLength(i);
        // Chunk i of the normals belongs to chunk i of the corners; a chunk without its
        // normals is never handed to OpenGL.
        if (length <= 0 || i >= normals.ChunkCount() || normals.ChunkLength(i) != length)
            continue;
        glVertexPointer(3, GL_FLOAT, 0, triangles.ChunkData(i));
        glNormalPointer(GL_FLOAT, 0, normals.ChunkData(i));
        glDrawArrays(GL_TRIANGLES, 0, length);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    EndFaces();
}

void CTriangleMesh::DrawPoints()
{
    BeginPoints(*this);
    glBegin(GL_POINTS);
    const int vertexCount = VertexCount();
    for (int i = 0; i < vertexCount; ++i) {
        const CVec3 p = m_Vertices.At(i).m_Pos;
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();
    EndPoints();
}

void CTriangleMesh::DrawPointArrays()
{
    const MVec<FVECTOR3>& points = m_Render.Points;
    BeginPoints(*this);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int i = 0; i < points.ChunkCount(); ++i) {
        const int length = points.ChunkLength(i);
        if (length <= 0)
            continue;
        glVertexPointer(3, GL_FLOAT, 0, points.ChunkData(i));
        glDrawArrays(GL_POINTS, 0, length);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    EndPoints();
}
