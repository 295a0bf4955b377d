// Project files (*.LPJ): the seven blocks read by the project loader.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    ResetJob();
    const std::string in = FuzzPath("input.LPJ");
    WriteFileBytes(in, data, size);
    CheckProjectFile(in);
    return 0;
}
