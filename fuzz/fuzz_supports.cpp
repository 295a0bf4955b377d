// The support block of a project file: ReadSupportBlock.
#include "fuzz/FuzzSupport.h"
#include "lathe/Addsupportform.h"

#include <cstdio>
#include <cstring>

// Drives the support block reader on an open file, since it works at a file position and not on a
// path. The block is read into the job's Support, so a refusal can be judged by the job snapshot
// and the message count. An accepted block is saved, compared with the input and read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    ResetJob();
    const std::string in = FuzzPath("input.SUP");
    WriteFileBytes(in, data, size);
    const std::vector<uint8_t> before = JobSnapshot();
    const int messages = FuzzUI().MessageCount();
    std::FILE* f = std::fopen(in.c_str(), "rb");
    FUZZ_CHECK(f != nullptr, in);
    const int r = ReadSupportBlock(f, Support);
    std::fclose(f);
    if (r != 0) {
        FUZZ_CHECK(FuzzUI().MessageCount() > messages, "a support block was refused without a message");
        FUZZ_CHECK(JobSnapshot() == before, "a refused support block changed the job");
        return 0;
    }
    if (const char* why = CheckSupportBlock(Support))
        FuzzFail("an accepted support block fails its own check", why);
    FUZZ_CHECK(size >= sizeof(T_SUPPORT) && std::memcmp(data, &Support, sizeof(T_SUPPORT)) == 0,
               "an accepted support block was not taken as it is");
    const std::string a = FuzzPath("a.SUP");
    std::FILE* w = std::fopen(a.c_str(), "wb");
    // The close belongs to the check: it flushes buffered bytes, so a late write error is noticed
    // and the file is complete before it is read back.
    FUZZ_CHECK(w != nullptr && WriteSupportToProject(w) == 0 && std::fclose(w) == 0, "the block could not be saved");
    const std::vector<uint8_t> saved = ReadFileBytes(a);
    // The size test bounds the memcmp, and data is known to hold a whole block from the check
    // above.
    FUZZ_CHECK(saved.size() == sizeof(T_SUPPORT) && std::memcmp(saved.data(), data, saved.size()) == 0,
               "a saved support block holds other bytes");
    T_SUPPORT again{};
    f = std::fopen(a.c_str(), "rb");
    FUZZ_CHECK(f != nullptr && ReadSupportBlock(f, again) == 0, "a saved support block does not load");
    std::fclose(f);
    FUZZ_CHECK(std::memcmp(&again, &Support, sizeof again) == 0, "a reloaded support block differs");
    return 0;
}
