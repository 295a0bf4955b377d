#include "scan/MeshExport.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Errorandhelp.h"

int RefuseExportThatCannotBeRead(const CTriangleMesh& mesh, const char* formatName, ExportedFaceKept kept)
{
    const int n = mesh.FaceCount();
    if (n == 0) return ErrorMessage("%s", EXPORT_WITHOUT_FACES_MESSAGE);
    for (int face = 0; face < n; ++face)
        if (kept(mesh, face)) return 0;
    return ErrorMessage(EXPORT_FACES_TOO_SMALL_MESSAGE, formatName);
}
