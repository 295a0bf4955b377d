// The mesh block of a project file, read through the project loader: the input is the mesh block
// and the tool-path block behind five sound record blocks.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    ResetJob();
    std::vector<uint8_t> file = ProjectRecordBlocks();
    file.insert(file.end(), data, data + size);
    const std::string in = FuzzPath("input.LPJ");
    WriteFileBytes(in, file.data(), file.size());
    CheckProjectFile(in);
    return 0;
}
