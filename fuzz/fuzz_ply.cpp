// ASCII PLY files: LoadPlyFile.
#include "fuzz/MeshReaderHarness.h"
#include "scan/Plylib.h"

// Passes the input bytes to the shared mesh harness, which gets LoadPlyFile wrapped as a callback.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunMeshReader(data, size, "PLY", "LoadPlyFile",
                  [](CTriangleMesh& m, const std::string& name) { return LoadPlyFile(name, &m); });
    return 0;
}
