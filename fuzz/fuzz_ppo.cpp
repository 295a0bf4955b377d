// Post-processor options files (*.PPO): LoadPostOptionsFile.
#include "fuzz/FuzzSupport.h"
#include "post/Postprocessoroptions.h"

#include <cstring>

// Takes one options file through load, check, save and reload, with the global PostOptions as the
// state under test. A refusal must bring a message and leave the job snapshot unchanged, and it
// ends the run. An accepted file must pass CheckPostOptions, equal the input's first bytes and
// survive the round trip.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    ResetJob();
    const std::string in = FuzzPath("input.PPO");
    WriteFileBytes(in, data, size);
    const std::vector<uint8_t> before = JobSnapshot();
    const int messages = FuzzUI().MessageCount();
    if (LoadPostOptionsFile(in) != 0) {
        FUZZ_CHECK(FuzzUI().MessageCount() > messages, "an options file was refused without a message");
        FUZZ_CHECK(JobSnapshot() == before, "a refused options file changed the job");
        return 0;
    }
    if (const char* why = CheckPostOptions(PostOptions))
        FuzzFail("an accepted options file fails its own check", why);
    // The size test comes first, so memcmp cannot read past a short input.
    FUZZ_CHECK(size >= sizeof(T_PPOPTIONS) && std::memcmp(data, &PostOptions, sizeof(T_PPOPTIONS)) == 0,
               "an accepted options file was not taken as it is");
    const T_PPOPTIONS loaded = PostOptions;
    const std::string a = FuzzPath("a.PPO");
    FUZZ_CHECK(SavePostOptionsFile(a) == 0, "accepted options could not be saved");
    const std::vector<uint8_t> saved = ReadFileBytes(a);
    FUZZ_CHECK(saved.size() == sizeof(T_PPOPTIONS) && std::memcmp(saved.data(), &loaded, sizeof loaded) == 0,
               "a saved options file holds other bytes");
    // Other values go in before the reload, so the comparison below does not simply see the
    // options still in place.
    SetDefaultPostOptions();
    FUZZ_CHECK(LoadPostOptionsFile(a) == 0, "a saved options file does not load");
    FUZZ_CHECK(std::memcmp(&PostOptions, &loaded, sizeof loaded) == 0, "reloaded options differ");
    return 0;
}
