// The tool-path block of a project file: ReadToolPathBlock.
#include "fuzz/FuzzSupport.h"
#include "lathe/Pathlib.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Reads the input as a tool-path block into copies of the job's header and path, then checks both
// outcomes. A refusal must give a message and leave the copies and the job unchanged. An accepted
// block must have a matching point count and finite coordinates; it is then committed to the job,
// saved, compared with the input and read again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    ResetJob();
    const std::string in = FuzzPath("input.PATH");
    WriteFileBytes(in, data, size);
    const std::vector<uint8_t> before = JobSnapshot();
    const int messages = FuzzUI().MessageCount();
    std::FILE* f = std::fopen(in.c_str(), "rb");
    FUZZ_CHECK(f != nullptr, in);
    T_PATHHEADER header = PathHeader;
    DistrVector<DPOLARf3> path = ToolPath;
    const T_PATHHEADER headerBefore = header;
    const int r = ReadToolPathBlock(f, header, path);
    std::fclose(f);
    if (r != 0) {
        FUZZ_CHECK(FuzzUI().MessageCount() > messages, "a path block was refused without a message");
        // The sizes are compared before the loop below, which indexes both paths by the same i.
        FUZZ_CHECK(std::memcmp(&header, &headerBefore, sizeof header) == 0 && path.Size() == ToolPath.Size(),
                   "a refused path block changed the header or the path it was read into");
        for (int i = 0; i < path.Size(); ++i)
            FUZZ_CHECK(std::memcmp(&path.At(i), &ToolPath.At(i), sizeof(DPOLARf3)) == 0, "a refused path block changed a point");
        FUZZ_CHECK(JobSnapshot() == before, "a refused path block changed the job");
        return 0;
    }
    FUZZ_CHECK(header.calculated <= 1, "calculated byte");
    FUZZ_CHECK(header.pointCount == path.Size(), "point count");
    for (int i = 0; i < path.Size(); ++i) {
        const DPOLARf3 p = path.At(i);
        FUZZ_CHECK(std::isfinite(p.V) && std::isfinite(p.R) && std::isfinite(p.Z), "a path point is not finite");
    }
    // The length of the block itself, the header and its points: with 3 points,
    // sizeof(T_PATHHEADER) + 3 * sizeof(DPOLARf3). The input may be longer, so only this much is
    // compared.
    const size_t used = sizeof(T_PATHHEADER) + sizeof(DPOLARf3) * static_cast<size_t>(path.Size());
    // SaveToolPath is given only the file, so the path read must be in the job before it is
    // called.
    CommitToolPath(header, path);
    const std::string a = FuzzPath("a.PATH");
    std::FILE* w = std::fopen(a.c_str(), "wb");
    // The result of fclose counts too, as buffered bytes may fail to be written only on closing.
    FUZZ_CHECK(w != nullptr && SaveToolPath(w) == 0 && std::fclose(w) == 0, "the path block could not be saved");
    const std::vector<uint8_t> saved = ReadFileBytes(a);
    FUZZ_CHECK(saved.size() == used && size >= used && std::memcmp(saved.data(), data, used) == 0,
               "a saved path block holds other bytes");
    T_PATHHEADER h2{};
    DistrVector<DPOLARf3> p2;
    f = std::fopen(a.c_str(), "rb");
    FUZZ_CHECK(f != nullptr && ReadToolPathBlock(f, h2, p2) == 0, "a saved path block does not load");
    std::fclose(f);
    FUZZ_CHECK(p2.Size() == ToolPath.Size(), "a reloaded path differs");
    return 0;
}
