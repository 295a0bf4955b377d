#pragma once
// OpenGL drawing of the mesh: CTriangleMesh::Render and its four paths (immediate mode and
// vertex arrays; points and faces) are defined in MeshDrawing.cpp of this library. They draw
// with the OpenGL context that is current; the caller makes the view's context current.

// Reads GL_MAX_ELEMENTS_VERTICES and GL_MAX_ELEMENTS_INDICES from the current context and hands
// them to the render arrays (SetRenderLimits). Call once the view's context exists.
void QueryRenderLimits();
