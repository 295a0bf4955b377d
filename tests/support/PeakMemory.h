#pragma once
// The peak resident memory of this process (VmHWM of /proc/self/status), for the tests and the
// benchmarks that measure one piece of work in a fresh process.

#include <cstdio>

// Peak resident memory in kB; -1 when it cannot be read.
inline long OwnPeakKB()
{
    long kb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
        std::fclose(f);
    }
    return kb;
}
