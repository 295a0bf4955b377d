// The view-state file (KivoLathe.INF): ReadViewFile.
#include "appstate/VIEW.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    SetViewFileName("KivoLathe.INF");
    SetViewDefaults(View);
    View.GridMajor = 50.0;
    WriteFileBytes(ViewFilePath(), data, size);
    ReadViewFile();
    // Whatever the file held, the view can be drawn with what was read.
    FUZZ_CHECK(!IsViewDamaged(View), "the view state read from a file cannot be used");
    // Written and read again: the same record and, written again, the same bytes.
    const VIEW read = View;
    FUZZ_CHECK(WriteViewFile() == 0, "the view state could not be written");
    const std::vector<uint8_t> first = ReadFileBytes(ViewFilePath());
    FUZZ_CHECK(first.size() == sizeof(VIEW) && std::memcmp(first.data(), &read, sizeof read) == 0,
               "the written view state holds other bytes");
    SetViewDefaults(View);
    ReadViewFile();
    FUZZ_CHECK(std::memcmp(&View, &read, sizeof read) == 0, "a written view state reads back differently");
    return 0;
}
