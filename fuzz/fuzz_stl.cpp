// STL files, ASCII and binary: LoadSTLFile (into a mesh that holds a scan already).
#include "fuzz/MeshReaderHarness.h"
#include "scan/Stl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunMeshReader(data, size, "STL", "LoadSTLFile",
                  [](CTriangleMesh& m, const std::string& name) { return LoadSTLFile(&m, name); }, true);
    return 0;
}
