/*
 * Settles before an export whether the written file could be read again; what depends on the
 * format comes in as two function pointers, tried only once the mesh has a face.
 */
#include "scan/MeshExport.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Errorandhelp.h"

int RefuseExportWithoutFaces(const CTriangleMesh& mesh)
{
    return mesh.FaceCount() == 0 ? ErrorMessage("%s", EXPORT_WITHOUT_FACES_MESSAGE) : 0;
}

int RefuseExportThatCannotBeRead(const CTriangleMesh& mesh, const char* formatName, ExportedCoordinatesFit fits,
                                 ExportedFaceKept kept)
{
    if (RefuseExportWithoutFaces(mesh)) return 1;
    if (!fits(mesh)) return ErrorMessage(EXPORT_BEYOND_COORDINATE_LIMIT_MESSAGE, formatName, MAX_MESH_COORDINATE);
    const int n = mesh.FaceCount();
    // One kept face is enough, so only a mesh that gets refused costs the full pass.
    for (int face = 0; face < n; ++face)
        if (kept(mesh, face)) return 0;
    return ErrorMessage(EXPORT_FACES_TOO_SMALL_MESSAGE, formatName);
}
