#pragma once
// The scan readers take their import options from the process-wide record the import-options
// dialog fills. The harnesses take them from header bytes 141 to 146, which the readers never
// interpret, so the fuzzer reaches every option with the file itself:
//   byte 141: bit 0 every second section dropped, bit 1 thinning, bit 2 backlash, bit 3 unrolled.

#include "fuzz/MeshReaderHarness.h"
#include "scan/Scanfile.h"

inline void SetScanOptionsFrom(const uint8_t* data, size_t size)
{
    const uint8_t b = size > 141 ? data[141] : 0;
    ImportOptions = T_IMPORTOPTIONS{};
    ImportOptions.DeleteEverySecondSection = b & 1;
    ImportOptions.ReducePoints = b & 2;
    ImportOptions.Backlash = b & 4;
    ImportOptions.BacklashDistance = 0.05;
    ImportOptions.BacklashAngle = 0.01;
    ImportOptions.UnRoll = b & 8;
}
