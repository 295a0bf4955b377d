// Strategy files (*.MS): LoadStrategyFile.
#include "fuzz/FuzzSupport.h"
#include "lathe/LatheMillingStrategy.h"

#include <cstring>

// Takes one strategy file through load, check, save and reload. The first load goes into the job's
// own Strategy, because a refusal is judged by comparing job snapshots from before and after,
// together with the message count. An accepted strategy must pass CheckStrategy and equal the
// input's first bytes, then come back unchanged from a saved copy.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    ResetJob();
    const std::string in = FuzzPath("input.MS");
    WriteFileBytes(in, data, size);
    const std::vector<uint8_t> before = JobSnapshot();
    const int messages = FuzzUI().MessageCount();
    if (LoadStrategyFile(Strategy, in, strategyName) != 0) {
        FUZZ_CHECK(FuzzUI().MessageCount() > messages, "a strategy file was refused without a message");
        FUZZ_CHECK(JobSnapshot() == before, "a refused strategy file changed the job");
        return 0;
    }
    if (const char* why = CheckStrategy(Strategy))
        FuzzFail("an accepted strategy file fails its own check", why);
    FUZZ_CHECK(size >= sizeof(T_STRATEGY) && std::memcmp(data, &Strategy, sizeof(T_STRATEGY)) == 0,
               "an accepted strategy file was not taken as it is");
    const std::string a = FuzzPath("a.MS");
    std::string name;
    FUZZ_CHECK(SaveStrategyFile(Strategy, a, name) == 0, "an accepted strategy could not be saved");
    const std::vector<uint8_t> saved = ReadFileBytes(a);
    FUZZ_CHECK(std::memcmp(saved.data(), &Strategy, sizeof(T_STRATEGY)) == 0 && saved.size() == sizeof(T_STRATEGY),
               "a saved strategy file holds other bytes");
    // The reload goes into a record of its own, so Strategy stays as the reference for the
    // comparison.
    T_STRATEGY again{};
    FUZZ_CHECK(LoadStrategyFile(again, a, name) == 0, "a saved strategy file does not load");
    FUZZ_CHECK(std::memcmp(&again, &Strategy, sizeof again) == 0, "a reloaded strategy differs");
    return 0;
}
