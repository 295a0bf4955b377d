#pragma once
// Deterministic numbers for tests and benchmarks: the same sequence for the same seed on every
// machine (a splitmix64 counter).

#include <cstdint>

// Deterministic numbers in [0, 1), and whole numbers below n.
struct TestRandom {
    uint64_t s;
    double Next()
    {
        s += 0x9E3779B97F4A7C15ull;
        uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }
    int Below(int n) { return static_cast<int>(Next() * n); }
};
