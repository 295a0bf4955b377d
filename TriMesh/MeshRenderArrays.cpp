// Render arrays of the mesh: float copies of the corners and normals in chunks that are handed
// to OpenGL one chunk per call.
//
// PLACEHOLDER until the render-array code lands in this file: FreeRenderArrays is complete;
// PrepareRendering builds nothing yet (the mesh is then drawn without arrays). The
// render-array code replaces this whole file.

#include "TriMesh/CTriangleMesh.h"

void CTriangleMesh::FreeRenderArrays()
{
    m_Render.Points.Clear();
    m_Render.Normals.Clear();
    m_Render.Triangles.Clear();
    m_Render.Valid = 0;
}

int CTriangleMesh::PrepareRendering()
{
    return 0;
}
