// Relief scans (VQM; other scan types are handed on to the cylinder readers): LoadReliefScan.
#include "fuzz/ScanHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetScanOptionsFrom(data, size);
    RunMeshReader(data, size, "VQM", "LoadReliefScan",
                  [](CTriangleMesh& m, const std::string& name) { return LoadReliefScan(m, name); },
                  false, true);
    return 0;
}
