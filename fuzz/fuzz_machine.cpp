// Machine definition files (*.MAC): LoadMachineFile.
#include "fuzz/FuzzSupport.h"
#include "post/Machinedefinition.h"

#include <cstring>

// Loads the input as a machine file and checks both outcomes. A refusal must give a message and
// leave the job as it was; an accepted record must pass CheckMachine, equal the first bytes of the
// input and come back unchanged from a save and a second load.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    ResetJob();
    const std::string in = FuzzPath("input.MAC");
    WriteFileBytes(in, data, size);
    const std::vector<uint8_t> before = JobSnapshot();
    const int messages = FuzzUI().MessageCount();
    if (LoadMachineFile(in) != 0) {
        FUZZ_CHECK(FuzzUI().MessageCount() > messages, "a machine file was refused without a message");
        FUZZ_CHECK(JobSnapshot() == before, "a refused machine file changed the job");
        return 0;
    }
    if (const char* why = CheckMachine(MachineDef))
        FuzzFail("an accepted machine file fails its own check", why);
    // The size is tested first, so memcmp cannot read past a short input; bytes behind the record
    // are allowed.
    FUZZ_CHECK(size >= sizeof(T_MACHINE) && std::memcmp(data, &MachineDef, sizeof(T_MACHINE)) == 0,
               "an accepted machine file was not taken as it is");
    const T_MACHINE loaded = MachineDef;
    const std::string a = FuzzPath("a.MAC");
    FUZZ_CHECK(SaveMachineFile(a) == 0, "an accepted machine record could not be saved");
    const std::vector<uint8_t> saved = ReadFileBytes(a);
    FUZZ_CHECK(saved.size() == sizeof(T_MACHINE) && std::memcmp(saved.data(), &loaded, sizeof loaded) == 0,
               "a saved machine file holds other bytes");
    // Overwrites the loaded record, so a second load that reports success without filling it shows
    // up in the comparison.
    SetDefaultMachine();
    FUZZ_CHECK(LoadMachineFile(a) == 0, "a saved machine file does not load");
    FUZZ_CHECK(std::memcmp(&MachineDef, &loaded, sizeof loaded) == 0, "a reloaded machine record differs");
    return 0;
}
