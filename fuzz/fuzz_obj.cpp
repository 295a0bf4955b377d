// Wavefront OBJ files: LoadObjFile.
#include "fuzz/MeshReaderHarness.h"
#include "scan/Objlib.h"

// Runs the reader on a new mesh, whose snapshot must be the same after a refused file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunMeshReader(data, size, "OBJ", "LoadObjFile",
                  [](CTriangleMesh& m, const std::string& name) { return LoadObjFile(name, &m); });
    return 0;
}
