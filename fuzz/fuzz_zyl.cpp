// Cylinder scans along the axis (ZYL): LoadZylScan.
#include "fuzz/ScanHarness.h"
#include "scan/Cylscan.h"

// Draws the scan options from the input first, then lets the mesh harness run LoadZylScan on the
// same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetScanOptionsFrom(data, size);
    RunMeshReader(data, size, "ZYL", "LoadZylScan",
                  [](CTriangleMesh& m, const std::string& name) { return LoadZylScan(m, name); },
                  false, true);
    return 0;
}
