// The settings file (KivoLathe.SETTINGS): RegLoad.
#include "fuzz/FuzzSupport.h"
#include "core/Reg.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    RegClear();
    RegSetString("Dir", "before");
    RegSetInt("UseTask", 3);
    WriteFileBytes(RegFileName(), data, size);
    RegLoad();
    // Every entry has a name of its width, ended within it, and a text ended within its field.
    const int n = RegCount();
    FUZZ_CHECK(static_cast<size_t>(n) <= size / sizeof(REG_ENTRY), "more entries than whole records");
    for (int i = 0; i < n; ++i) {
        const REG_ENTRY& e = RegEntry(i);
        FUZZ_CHECK(std::memchr(e.name, 0, sizeof e.name) && e.name[0] != '\0', "an entry's name");
        FUZZ_CHECK(std::memchr(e.text, 0, sizeof e.text) != nullptr, "an entry's text has no end");
        FUZZ_CHECK(FindSetting(e.name) >= 0 && FindSetting(e.name) <= i, "an entry cannot be found by its name");
    }
    // Every key the program reads can be read.
    (void)RegGetString("Dir", "");
    (void)RegGetInt("UseTask", 1);
    (void)RegGetFloat("Scale.Factor", 25.4);
    (void)RegGetBool("Metric", false);
    // Saved, loaded and saved again: the same bytes and the same table.
    FUZZ_CHECK(RegSave(), "the settings could not be saved");
    const std::vector<uint8_t> first = ReadFileBytes(RegFileName());
    FUZZ_CHECK(first.size() == static_cast<size_t>(n) * sizeof(REG_ENTRY), "the saved settings hold other entries");
    RegLoad();
    FUZZ_CHECK(RegCount() == n, "reloaded settings hold another number of entries");
    FUZZ_CHECK(RegSave(), "the settings could not be saved again");
    FUZZ_CHECK(ReadFileBytes(RegFileName()) == first, "reloaded settings save other bytes");
    return 0;
}
