// Tool files (*.CNC): Cnc::LoadFile.
#include "fuzz/FuzzSupport.h"
#include "lathe/Cnc.h"
#include "lathe/RecordFile.h"

#include <cstring>

// Loads one tool file into the global CncRecord and checks what the load did to it. A refusal must
// show a message and leave the job as it was. An accepted record must pass CheckToolRecord, match
// the input apart from its name field, and give the same bytes when saved, loaded and saved again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    ResetJob();
    const std::string in = FuzzPath("input.CNC");
    WriteFileBytes(in, data, size);
    const std::vector<uint8_t> before = JobSnapshot();
    const int messages = FuzzUI().MessageCount();
    if (CncRecord.LoadFile(in) != 0) {
        FUZZ_CHECK(FuzzUI().MessageCount() > messages, "a tool file was refused without a message");
        FUZZ_CHECK(JobSnapshot() == before, "a refused tool file changed the job");
        return 0;
    }
    if (const char* why = CheckToolRecord(CncRecord))
        FuzzFail("an accepted tool file fails its own check", why);
    // The record is the file's first bytes, except the file name it now carries.
    PARM read;
    // LoadFile refuses a file shorter than a PARM, so an accepted input has enough bytes for this
    // copy.
    std::memcpy(&read, data, sizeof read);
    std::memcpy(read.fileName, CncRecord.fileName, sizeof read.fileName);
    FUZZ_CHECK(std::memcmp(&read, static_cast<const PARM*>(&CncRecord), sizeof read) == 0,
               "an accepted tool file was not taken as it is");
    // Saved and loaded again: the same bytes.
    const std::string a = FuzzPath("a.CNC"), b = FuzzPath("b.CNC");
    FUZZ_CHECK(CncRecord.SaveFile(a) == 0, "an accepted tool record could not be saved");
    const std::vector<uint8_t> saved = ReadFileBytes(a);
    FUZZ_CHECK(CncRecord.LoadFile(a) == 0, "a saved tool file does not load");
    // The second save uses the same path because SaveFile stores the path in the record; another
    // name would change the bytes.
    FUZZ_CHECK(CncRecord.SaveFile(a) == 0 && ReadFileBytes(a) == saved, "a reloaded tool file saves other bytes");
    (void)b;
    return 0;
}
