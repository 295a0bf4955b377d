#pragma once
// Building the render arrays of a mesh (no OpenGL here; the drawing lives in TriMesh/gl/).
//
// What steers the arrays comes from outside the mesh library:
// - the driver's limits GL_MAX_ELEMENTS_VERTICES and GL_MAX_ELEMENTS_INDICES, which the view
//   reads once its OpenGL context exists and hands over with SetRenderLimits (3000 each until
//   then);
// - the view's fast-rendering switch and display mode (0 points, any other value faces), read
//   through the link the view record installs (SetRenderViewLink). Without a link the arrays
//   are built for fast rendering of faces.

#include "TriMesh/CVec3.h"
#include "TriMesh/MVec.h"

#include <cstdint>

class CTriangleMesh;

// The settings of one preparation.
struct RENDER_SETTINGS {
    bool FastRendering = true;       // the view's switch: build arrays at all
    int32_t DisplayMode = 4;         // 0 points, else faces; set to 0 for a mesh without faces
    int MaxElementsVertices = 3000;  // GL_MAX_ELEMENTS_VERTICES
    int MaxElementsIndices = 3000;   // GL_MAX_ELEMENTS_INDICES
};

// Results of BuildRenderArrays.
enum RenderArrayResult : int {
    RENDER_ARRAYS_OK = 0,          // built, or not needed (switch off, no vertices)
    RENDER_ARRAYS_BAD_LIMITS = 1,  // the limits give a chunk length of 0; nothing built
    RENDER_ARRAYS_NO_MEMORY = 2,   // memory ran out; the arrays are left empty, not valid
};

// The limits of the current OpenGL driver; 3000 each until set.
void SetRenderLimits(int maxElementsVertices, int maxElementsIndices);
void GetRenderLimits(int& maxElementsVertices, int& maxElementsIndices);

// Chunk length for the limits: m = min(both limits, 1,000,000), rounded down to a multiple
// of 3; 0 or less when unusable.
int RenderChunkLength(int maxElementsVertices, int maxElementsIndices);

// The link to the view record: reads its switches and takes back a display mode that the
// preparation changed. Either function may be null.
struct RENDER_VIEW_LINK {
    void (*Read)(bool& fastRendering, int32_t& displayMode) = nullptr;
    void (*SetDisplayMode)(int32_t displayMode) = nullptr;
};
void SetRenderViewLink(const RENDER_VIEW_LINK& link);
// The settings of the view (through the link) and the driver's limits.
RENDER_SETTINGS CurrentRenderSettings();
// Hands a display mode back to the view through the link.
void StoreRenderDisplayMode(int32_t displayMode);

// Builds the render arrays of mesh for settings, without messages or hints: frees what the
// arrays held, then fills them (points in points mode; normals and corners otherwise). A mesh
// without faces sets settings.DisplayMode to 0 (points). Memory exhaustion is caught: the arrays
// are freed and not valid, and the caller goes on (the mesh is then drawn without them).
// positions: the object positions of all vertices as floats in one array, or null to read them
// from the mesh.
RenderArrayResult BuildRenderArrays(CTriangleMesh& mesh, RENDER_SETTINGS& settings,
                                    const FVECTOR3* positions = nullptr);

// The first half of BuildRenderArrays: frees the arrays and gives them their chunks without
// filling them. fill is true when the caller is to write every element of the arrays the display
// mode needs (Normals and Triangles, or Points) and then set Valid; false when there is nothing
// to fill (the result tells why).
// spare: memory for the chunks (of the arrays given up before), or null.
RenderArrayResult SizeRenderArrays(CTriangleMesh& mesh, RENDER_SETTINGS& settings, bool& fill,
                                   MVec<FVECTOR3>::Spare* spare = nullptr);

// True when the mesh's arrays are valid and hold what display mode needs (faces or points).
bool RenderArraysMatch(const CTriangleMesh& mesh, int32_t displayMode);
