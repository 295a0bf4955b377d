#pragma once
// The harness of one mesh reader: the bytes become a file of the given extension, the reader fills
// a mesh (a new one with its cylinder box on, as the import does, or the given filled one), and
// the promises are checked: refused → a message and the mesh exactly as before (for the scan
// readers, whose promise is "no scan at all": a mesh without vertices and faces); accepted → the
// mesh promises, the scan within the coordinate limit (placed as well, so that it exports to files
// the readers take again) and the project round trip of the new scan.

#include "TriMesh/CTriangleMesh.h"
#include "fuzz/FuzzSupport.h"

#include <functional>

inline void RunMeshReader(const uint8_t* data, size_t size, const char* extension, const char* reader,
                          const std::function<int(CTriangleMesh&, const std::string&)>& read,
                          bool startFilled = false, bool emptyOnRefusal = false)
{
    FuzzInit();
    ResetJob();
    const std::string in = FuzzPath(std::string("input.") + extension);
    WriteFileBytes(in, data, size);
    CTriangleMesh mesh;
    if (startFilled)
        FillSmallMesh(mesh);
    mesh.EnableCylinderBox();
    const std::vector<uint8_t> before = MeshSnapshot(mesh);
    const std::vector<uint8_t> job = JobSnapshot();
    const int messages = FuzzUI().MessageCount();
    if (read(mesh, in) != 0) {
        FUZZ_CHECK(FuzzUI().MessageCount() > messages, std::string(reader) + " refused a file without a message");
        if (emptyOnRefusal)
            FUZZ_CHECK(mesh.VertexCount() == 0 && mesh.FaceCount() == 0,
                       std::string(reader) + " left a part of a refused scan in the mesh");
        else
            FUZZ_CHECK(MeshSnapshot(mesh) == before, std::string(reader) + " changed the mesh of a refused file");
        FUZZ_CHECK(JobSnapshot() == job, std::string(reader) + " changed the job");
        return;
    }
    CheckMesh(mesh, reader);
    FUZZ_CHECK(mesh.FitsCoordinateLimit(),
               std::string(reader) + " accepted a scan placed beyond the coordinate limit: it would not open again");
    CheckScanInProject(mesh);
}
