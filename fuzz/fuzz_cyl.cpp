// Cylinder scans in rings (CYL): LoadCylScan.
#include "fuzz/ScanHarness.h"
#include "scan/Cylscan.h"

// Takes the import options from the input's header bytes, then runs the reader on a new mesh,
// which a refusal must leave without vertices and faces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetScanOptionsFrom(data, size);
    RunMeshReader(data, size, "CYL", "LoadCylScan",
                  [](CTriangleMesh& m, const std::string& name) { return LoadCylScan(m, name); },
                  false, true);
    return 0;
}
