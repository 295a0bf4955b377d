#pragma once
// Peak memory of one load, measured in a fresh process: the benchmark program runs itself again
// with a child flag, the child does the one load and prints its own high-water mark (VmHWM of
// /proc/self/status; the rusage of a spawned child can carry the parent's), the parent reads it.

#include "tests/support/PeakMemory.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Peak resident memory (MB) of `this program <flag> <mode> '<path>'`; -1 when it failed.
inline double ChildPeakMB(const char* flag, const std::string& mode, const std::string& path)
{
    const std::string cmd = std::filesystem::read_symlink("/proc/self/exe").string() + " " + flag + " " + mode +
                            " '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double kb = -1;
    if (std::fscanf(p, "%lf", &kb) != 1) kb = -1;
    if (pclose(p) != 0) return -1;
    return kb / 1024.0;
}

// The child's end: prints its own peak resident memory (kB) for the parent; returns result.
inline int PrintOwnPeak(int result)
{
    std::printf("%ld\n", OwnPeakKB());
    return result;
}
