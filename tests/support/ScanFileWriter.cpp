/*
 * Turns a description of a scan into the bytes of a scan file, and makes such descriptions from
 * analytic surfaces. The makers sample a height or radius function into profiles and gather the
 * extents of the samples on the way. ScanFileBytes then sizes a zeroed buffer from the profiles
 * and puts each field at its fixed offset through the Put functions. These neither grow the buffer
 * nor check the offset, so it must have its full size before the first store.
 */
#include "tests/support/ScanFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// Stores the n low bytes of u, least significant first.
void PutLE(std::vector<unsigned char>& b, size_t at, uint64_t u, int n)
{
    // Shifting takes the bytes from the value, not from memory, so the host's byte order does not
    // matter: 0x0102 with n = 2 is stored as 02 01. The caller ensures at + n <= b.size().
    for (int k = 0; k < n; ++k) b[at + k] = static_cast<unsigned char>((u >> (8 * k)) & 0xFF);
}

// Running box of the sampled points. It starts inverted, so the first Add sets both ends; stored
// without an Add, it leaves each minimum above its maximum.
struct Extents {
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                    -std::numeric_limits<double>::max()};
    void Add(double x, double y, double z)
    {
        const double p[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    void Store(ScanFileSpec& s) const
    {
        for (int a = 0; a < 3; ++a) {
            s.scanMin[a] = lo[a];
            s.scanMax[a] = hi[a];
        }
    }
};

} // namespace

void PutI16(std::vector<unsigned char>& b, size_t at, int16_t v) { PutLE(b, at, static_cast<uint16_t>(v), 2); }
void PutU16(std::vector<unsigned char>& b, size_t at, uint16_t v) { PutLE(b, at, v, 2); }
void PutI32(std::vector<unsigned char>& b, size_t at, int32_t v) { PutLE(b, at, static_cast<uint32_t>(v), 4); }
void PutF32(std::vector<unsigned char>& b, size_t at, float v)
{
    // Copies the bit pattern, where a conversion would give the rounded number: 1.0f is 0x3F800000
    // and is stored as 00 00 80 3F.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutLE(b, at, u, 4);
}
void PutF64(std::vector<unsigned char>& b, size_t at, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    PutLE(b, at, u, 8);
}

size_t ScanProfileOffset(const ScanFileSpec& spec, int j)
{
    size_t at = SCANFILE_HEADER_SIZE;
    // Profiles vary in length, so those before j are summed by the points they hold, not by an
    // overridden count. With two profiles of 10 points before it, j = 2 lies at 762 + 2 * (148 +
    // 90) = 1238. j may equal the number of profiles, which gives the file's length, but not
    // exceed it.
    for (int k = 0; k < j; ++k) at += SCANFILE_PROFILE_SIZE + SCANFILE_POINT_SIZE * spec.profiles[k].points.size();
    return at;
}

std::vector<unsigned char> ScanFileBytes(const ScanFileSpec& spec)
{
    size_t total = SCANFILE_HEADER_SIZE;
    size_t sum = 0, most = 0;
    for (const ScanProfileRecord& p : spec.profiles) {
        total += SCANFILE_PROFILE_SIZE + SCANFILE_POINT_SIZE * p.points.size();
        sum += p.points.size();
        most = std::max(most, p.points.size());
    }
    // The zeros are the final content of the bytes that no store below touches, such as 141 to 146
    // of the header and 20 to 147 of each profile header.
    std::vector<unsigned char> b(total, 0);

    for (size_t k = 0; k < 3 && k < spec.magic.size(); ++k) b[k] = static_cast<unsigned char>(spec.magic[k]);
    for (size_t k = 0; k < 80 && k < spec.headerText.size(); ++k) b[3 + k] = static_cast<unsigned char>(spec.headerText[k]);
    PutI16(b, 83, spec.scanType);
    // Only a negative count selects the real one, so a test can write 0 or a count that
    // contradicts the profiles.
    PutU16(b, 85, static_cast<uint16_t>(spec.numProfiles >= 0 ? spec.numProfiles : static_cast<int>(spec.profiles.size())));
    PutI32(b, 87, spec.numPoints >= 0 ? spec.numPoints : static_cast<int32_t>(sum));
    PutU16(b, 91, static_cast<uint16_t>(spec.pointsPerProfile >= 0 ? spec.pointsPerProfile : static_cast<int>(most)));
    for (int a = 0; a < 3; ++a) {
        PutF64(b, 93 + 8 * a, spec.scanMin[a]);
        PutF64(b, 117 + 8 * a, spec.scanMax[a]);
    }
    b[147] = spec.scanFlags;
    for (int k = 0; k < 12; ++k) PutF64(b, 154 + 8 * k, spec.coordSys[k]);

    size_t at = SCANFILE_HEADER_SIZE;
    for (const ScanProfileRecord& p : spec.profiles) {
        PutI16(b, at, p.overrideCount ? p.count : static_cast<int16_t>(p.points.size()));
        PutF64(b, at + 4, p.angle);
        PutF64(b, at + 12, p.position);
        at += SCANFILE_PROFILE_SIZE;
        for (const ScanPointRecord& q : p.points) {
            PutF32(b, at, q.x);
            PutF32(b, at + 4, q.y);
            b[at + 8] = static_cast<unsigned char>(q.flag);
            at += SCANFILE_POINT_SIZE;
        }
    }
    return b;
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty vector may have a null data pointer, so nothing is written then and the file is
    // left empty.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and the result of closing counts because
    // buffered bytes may only reach the file there.
    return std::fclose(f) == 0 && ok;
}

bool WriteScanFile(const std::string& path, const ScanFileSpec& spec) { return WriteBytes(path, ScanFileBytes(spec)); }

ScanFileSpec MakeReliefScan(double x0, double y0, int nx, int ny, double dx, double dy,
                            const std::function<double(double, double)>& height)
{
    ScanFileSpec s;
    Extents e;
    for (int j = 0; j <= ny; ++j) {
        ScanProfileRecord p;
        p.position = y0 + j * dy;
        for (int i = 0; i <= nx; ++i) {
            const double x = x0 + i * dx;
            const double z = height(x, p.position);
            p.points.push_back({static_cast<float>(x), static_cast<float>(z), 0});
            // The extents take the doubles, so they can differ from the floats in the file by
            // rounding.
            e.Add(x, p.position, z);
        }
        s.profiles.push_back(std::move(p));
    }
    e.Store(s);
    return s;
}

ScanFileSpec MakeCylScan(int16_t type, double z0, double dz, int rings, double a0, double span, int points,
                         bool closedSpan, const std::function<double(double, double)>& radius)
{
    ScanFileSpec s;
    s.scanType = type;
    Extents e;
    // With closedSpan the end of the span is left out, as on a full turn it would repeat the first
    // point: 4 points over 2 pi are pi / 2 apart and stop at 3 pi / 2. Without it they are 2 pi /
    // 3 apart and end at 2 pi, which needs at least 2 points.
    const double da = span / (closedSpan ? points : points - 1);
    for (int j = 0; j < rings; ++j) {
        ScanProfileRecord p;
        p.position = z0 + j * dz;
        for (int i = 0; i < points; ++i) {
            const double a = a0 + i * da;
            const double r = radius(a, p.position);
            p.points.push_back({static_cast<float>(a), static_cast<float>(r), 0});
            e.Add(r * std::cos(a), r * std::sin(a), p.position);
            // This raises the largest x as well: radius 5 over the angles pi to 3 pi / 2 gives
            // maxima of 5 in x and y, though no point lies there.
            e.Add(r, r, p.position);   // the largest radius as largest y
        }
        s.profiles.push_back(std::move(p));
    }
    e.Store(s);
    return s;
}

ScanFileSpec MakeZylScan(int profiles, double h0, double dh, int points,
                         const std::function<double(double, double)>& radius)
{
    ScanFileSpec s;
    s.scanType = 6;
    Extents e;
    for (int j = 0; j < profiles; ++j) {
        ScanProfileRecord p;
        p.angle = j * 2.0 * std::numbers::pi / profiles;
        for (int i = 0; i < points; ++i) {
            const double h = h0 + i * dh;
            const double r = radius(p.angle, h);
            // The fields are the other way round from MakeCylScan: x holds the radius and y the
            // axial position, while the angle is in the profile.
            p.points.push_back({static_cast<float>(r), static_cast<float>(h), 0});
            e.Add(r * std::cos(p.angle), r * std::sin(p.angle), h);
        }
        s.profiles.push_back(std::move(p));
    }
    e.Store(s);
    return s;
}

double GroovedCylinderRadius(double R, double d, double zc, double w, double z)
{
    // Distance from the groove's centre in half widths. With R = 50, d = 2, zc = 10, w = 4, z = 10
    // gives 48, z = 12 gives t = 0.5 and 48.5, and z = 14 gives 50, so the groove meets the
    // cylinder without a step.
    const double t = (z - zc) / w;
    return std::fabs(t) < 1.0 ? R - d * (1.0 - t * t) : R;
}
