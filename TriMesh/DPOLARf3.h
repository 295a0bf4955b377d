#pragma once
// One tool-path point in cylinder coordinates: angle V about the turning axis (radians, never
// wrapped), radius R and height Z (millimetres), and a flag byte. The same 25 packed bytes in
// memory, in the project file and in the temporary layer file.

#include <cstddef>

// Flag bits of DPOLARf3::flags. Bits 0x20 and 0x80 carry nothing and stay 0.
inline constexpr unsigned char DP_PASS_START = 0x01;   // first point of a pass; the move into it is a rapid link
inline constexpr unsigned char DP_LAYER_START = 0x02;  // first point of a depth layer
inline constexpr unsigned char DP_KEEP = 0x04;         // the compensation's point thinning must keep this point
inline constexpr unsigned char DP_PASS_END = 0x08;     // an end of a pass; the point thinning always keeps it
inline constexpr unsigned char DP_MARK10 = 0x10;       // no meaning; nothing sets it
inline constexpr unsigned char DP_LINK = 0x40;         // start of a link segment that layering recomputes

#pragma pack(push, 1)
struct DPOLARf3 {
    double V;
    double R;
    double Z;
    unsigned char flags;
};
#pragma pack(pop)

static_assert(sizeof(DPOLARf3) == 25, "DPOLARf3 is 25 packed bytes");
static_assert(offsetof(DPOLARf3, V) == 0, "DPOLARf3::V at offset 0");
static_assert(offsetof(DPOLARf3, R) == 8, "DPOLARf3::R at offset 8");
static_assert(offsetof(DPOLARf3, Z) == 16, "DPOLARf3::Z at offset 16");
static_assert(offsetof(DPOLARf3, flags) == 24, "DPOLARf3::flags at offset 24");
