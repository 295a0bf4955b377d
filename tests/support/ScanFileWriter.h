#pragma once
// Scan files for tests, written byte by byte from the layout of the scanners' format (it does not
// use the program's own records): a header of 762 bytes, then per profile a header of 148 bytes
// followed by its 9-byte points, all little-endian.
//
//   header: 0 "VQM" | 3 text[80] | 83 int16 type | 85 uint16 profiles | 87 int32 total points |
//           91 uint16 points per profile | 93 3 doubles min | 117 3 doubles max | 141 6 bytes |
//           147 uint8 flags | 148 6 bytes | 154 12 doubles coordinate system | 250 512 bytes
//   profile: 0 int16 points | 2 2 bytes | 4 double angle | 12 double position | 20 128 bytes
//   point:  0 float x | 4 float y | 8 int8 flag
//
// Builders of analytic scans: a relief plate, a relief of a sphere cap, a cylinder with a groove
// and a sphere as CYL rings and as ZYL profiles.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScanPointRecord {
    float x = 0.0f;
    float y = 0.0f;
    int8_t flag = 0;
};

struct ScanProfileRecord {
    double angle = 0.0;      // ZYL: angle about the axis
    double position = 0.0;   // relief: Y (or X when swapped); CYL: z of the ring
    std::vector<ScanPointRecord> points;
    // When set, written as the point count instead of points.size() (the points are written all
    // the same).
    bool overrideCount = false;
    int16_t count = 0;
};

struct ScanFileSpec {
    std::string magic = "VQM";                        // the first 3 bytes
    std::string headerText = "VELM technology (C) v2";
    int16_t scanType = 0;
    int numProfiles = -1;        // -1: the number of profiles given
    int32_t numPoints = -1;      // -1: the sum of the points
    int pointsPerProfile = -1;   // -1: the largest profile
    double scanMin[3] = {0, 0, 0};
    double scanMax[3] = {0, 0, 0};
    uint8_t scanFlags = 0;
    // Origin, X axis, Y axis, Z axis.
    double coordSys[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<ScanProfileRecord> profiles;
};

// Byte offsets of the layout, for tests that patch files.
constexpr size_t SCANFILE_HEADER_SIZE = 762;
constexpr size_t SCANFILE_PROFILE_SIZE = 148;
constexpr size_t SCANFILE_POINT_SIZE = 9;

// The bytes of the whole file.
std::vector<unsigned char> ScanFileBytes(const ScanFileSpec& spec);
// Writes the file; false when it could not be written.
bool WriteScanFile(const std::string& path, const ScanFileSpec& spec);
bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
// Offset of profile j's header in the file of spec.
size_t ScanProfileOffset(const ScanFileSpec& spec, int j);

// Little-endian stores into a byte buffer.
void PutI16(std::vector<unsigned char>& b, size_t at, int16_t v);
void PutU16(std::vector<unsigned char>& b, size_t at, uint16_t v);
void PutI32(std::vector<unsigned char>& b, size_t at, int32_t v);
void PutF32(std::vector<unsigned char>& b, size_t at, float v);
void PutF64(std::vector<unsigned char>& b, size_t at, double v);

// Relief: profiles along X from x0 in nx + 1 steps of dx, at Y = y0 + j dy for j = 0..ny, height
// z = height(x, y). Extents set from the points; type 0.
ScanFileSpec MakeReliefScan(double x0, double y0, int nx, int ny, double dx, double dy,
                            const std::function<double(double, double)>& height);

// CYL rings at z = z0 + j dz (j = 0..rings - 1), each of `points` points at the angles
// a0 + i * span / (closedSpan ? points : points - 1), so they cover [a0, a0 + span) with closedSpan
// and [a0, a0 + span] without; the radius is radius(angle, z). Extents from the points.
ScanFileSpec MakeCylScan(int16_t type, double z0, double dz, int rings, double a0, double span, int points,
                         bool closedSpan, const std::function<double(double, double)>& radius);

// ZYL profiles: `profiles` profiles at angles j * 2 pi / profiles, each with points at axial
// positions h0 + i dh (i = 0..points - 1), radius radius(angle, h). Type 6.
ScanFileSpec MakeZylScan(int profiles, double h0, double dh, int points,
                         const std::function<double(double, double)>& radius);

// Radius of a cylinder of radius R with a groove of depth d and half width w about z = zc
// (a circular-arc profile: R - d * (1 - ((z - zc) / w)^2) inside the groove).
double GroovedCylinderRadius(double R, double d, double zc, double w, double z);
