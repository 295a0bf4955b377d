// Cylinder scan readers: CYL rings and ZYL profiles against analytic shapes (a cylinder with a
// groove, a sphere), ring closing, unrolling, backlash, thinning, spikes and damaged files.

#include "scan/Cylscan.h"

#include "TriMesh/CTriangleMesh.h"
#include "scan/Scanfile.h"
#include "tests/scan/ScanReaderChecks.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScanFileWriter.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
// Radius snapped to 0.005 on reading, x and y snapped to 0.005 after the mapping, floats.
constexpr double kRadiusTol = 0.0025 + 0.0025 * std::numbers::sqrt2 + 1e-4;

class CylScan : public ::testing::Test {
protected:
    void SetUp() override { ImportOptions = T_IMPORTOPTIONS{}; }
    void TearDown() override { ImportOptions = T_IMPORTOPTIONS{}; }

    std::string Write(const ScanFileSpec& spec, const std::string& name = "scan.cyl")
    {
        const std::string path = dir / name;
        EXPECT_TRUE(WriteScanFile(path, spec));
        return path;
    }
    ScanLoad Cyl(const ScanFileSpec& spec) { return LoadWith(LoadCylScan, Write(spec)); }
    ScanLoad Zyl(const ScanFileSpec& spec) { return LoadWith(LoadZylScan, Write(spec, "scan.zyl")); }

    TempFolder dir{"kl_cylscan"};
};

double Groove(double z) { return GroovedCylinderRadius(20.0, 2.0, 10.0, 3.0, z); }

// Faces whose normal points away from the axis (placed = object here: identity placement).
int InwardFaces(const CTriangleMesh& m)
{
    int k = 0;
    for (int f = 0; f < m.FaceCount(); ++f) {
        const CVec3 a = m.GetFaceVertexPos(f, 0), b = m.GetFaceVertexPos(f, 1), c = m.GetFaceVertexPos(f, 2);
        const CVec3 n = CrossProduct(b - a, c - a);
        const CVec3 centre = (a + b + c) / 3.0;
        k += n.x * centre.x + n.y * centre.y <= 0.0;
    }
    return k;
}

// Number of vertices per ring height (rounded to 1e-6).
std::map<long long, int> VerticesPerHeight(const CTriangleMesh& m, int axis)
{
    std::map<long long, int> count;
    for (int i = 0; i < m.VertexCount(); ++i) ++count[std::llround(m.GetVertexPos(i)[axis] * 1e6)];
    return count;
}

void ExpectCleanMesh(const CTriangleMesh& m)
{
    EXPECT_EQ(CheckMeshConsistency(m), "");
    EXPECT_EQ(NonZeroVertexFlags(m), 0);
    EXPECT_GT(ShortestEdge(m), 1e-8);
    const CVec3 d = m.GetDirection();
    EXPECT_TRUE(d.x == 0.0 && d.y == 0.0 && d.z == 0.0);
}

// ---- CYL ----

TEST_F(CylScan, ClosedRingsOfAGroovedCylinderFormAClosedTube)
{
    // 41 rings from z = 0 to 20, 120 points each at 3 degrees: a gap of 3 degrees, closed by
    // one extra point per ring.
    const ScanFileSpec spec = MakeCylScan(1, 0.0, 0.5, 41, 0.0, 2 * kPi, 120, true,
                                          [](double, double z) { return Groove(z); });
    ScriptedUserInterface ui;
    ScanLoad r = Cyl(spec);
    ASSERT_EQ(r.rc, 0);
    const CTriangleMesh& m = *r.mesh;
    EXPECT_TRUE(ui.Messages().empty());
    ASSERT_EQ(m.VertexCount(), 41 * 121);
    ExpectCleanMesh(m);
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVec3 p = m.GetVertexPos(i);
        EXPECT_NEAR(std::hypot(p.x, p.y), Groove(p.z), kRadiusTol) << i;
        EXPECT_NEAR(p.z * 2, std::round(p.z * 2), 1e-9);
    }
    EXPECT_EQ(InwardFaces(m), 0);
    // Every edge is shared by two faces in opposite directions, across the seam too (where the
    // two copies of each ring's first point lie at one place), except along the end rings.
    auto endRing = [](const CVec3& a, const CVec3& b) {
        return (a.z == 0.0 && b.z == 0.0) || (a.z == 20.0 && b.z == 20.0);
    };
    EXPECT_EQ(PositionEdges(m).FirstBadEdge(endRing), "");
    EXPECT_EQ(m.FaceCount(), 2 * 40 * 120);
    // The seam is not welded: two vertices of each ring lie at angle 0.
    int atZero = 0;
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVec3 p = m.GetVertexPos(i);
        atZero += std::fabs(p.y) < 1e-9 && p.x > 0;
    }
    EXPECT_EQ(atZero, 2 * 41);
}

TEST_F(CylScan, RingClosing)
{
    struct Case {
        const char* what;
        int16_t type;
        bool unroll;
        double a0Deg, spanDeg;
        int points;
        int expectPerRing;
        bool expectLastKept;   // the point at a0 + span is still there
    };
    const Case cases[] = {
        {"0 to 350 degrees: a point appended", 1, false, 0, 350, 36, 37, true},
        {"0 to 359 degrees: the last point replaced", 1, false, 0, 359, 360, 360, false},
        {"10 to 355 degrees: gap 15, appended", 1, false, 10, 345, 70, 71, true},
        {"5 to 364 degrees: gap 1, replaced", 1, false, 5, 359, 360, 360, false},
        {"type 2 keeps its points", 2, false, 0, 350, 36, 36, true},
        {"type 5 keeps its points", 5, false, 0, 350, 36, 36, true},
        {"unrolled keeps its points", 1, true, 0, 350, 36, 36, true},
    };
    auto radius = [](double a, double z) { return 10.0 + a / kPi + 0.1 * z; };
    for (const Case& c : cases) {
        ImportOptions.UnRoll = c.unroll;
        const ScanFileSpec spec =
            MakeCylScan(c.type, 0.0, 1.0, 3, c.a0Deg * kDeg, c.spanDeg * kDeg, c.points, false, radius);
        ScriptedUserInterface ui;
        ScanLoad r = Cyl(spec);
        ASSERT_EQ(r.rc, 0) << c.what;
        const CTriangleMesh& m = *r.mesh;
        const auto perRing = VerticesPerHeight(m, c.unroll ? 1 : 2);
        ASSERT_EQ(perRing.size(), 3u) << c.what;
        for (const auto& [z, n] : perRing) EXPECT_EQ(n, c.expectPerRing) << c.what;

        // Look for the last point of the file and for a second copy of the first point.
        const double aLast = (c.a0Deg + c.spanDeg) * kDeg;
        const double a0 = c.a0Deg * kDeg;
        int last = 0, first = 0;
        for (int i = 0; i < m.VertexCount(); ++i) {
            const CVec3 p = m.GetVertexPos(i);
            if (c.unroll) {
                last += std::fabs(p.x - 100 * aLast) < 1e-3;
                first += std::fabs(p.x - 100 * a0) < 1e-3;
                continue;
            }
            const double z = p.z;
            auto near = [&](double a, double rad) {
                return std::fabs(p.x - rad * std::cos(a)) < 0.004 && std::fabs(p.y - rad * std::sin(a)) < 0.004;
            };
            last += near(aLast, radius(aLast, z));
            first += near(a0, radius(a0, z));
        }
        const bool closes = c.type == 1 && !c.unroll;
        EXPECT_EQ(last, c.expectLastKept ? 3 : 0) << c.what;
        EXPECT_EQ(first, closes ? 6 : 3) << c.what << ": the closing copy has the first point's radius";
        EXPECT_EQ(CheckMeshConsistency(m), "") << c.what;
    }
}

TEST_F(CylScan, ShortRings)
{
    // Type 2: rings of 4 points are skipped, rings of 5 kept; rings of 0 and 1 point are fine.
    ScanFileSpec spec = MakeCylScan(2, 0.0, 1.0, 6, 0.0, 300 * kDeg, 5, false, [](double, double) { return 10.0; });
    spec.profiles[1].points.resize(4);
    spec.profiles[2].points.clear();
    spec.profiles[3].points.resize(1);
    ScriptedUserInterface ui;
    ScanLoad r = Cyl(spec);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.mesh->VertexCount(), 3 * 5);

    // Type 1: a ring of 4 points with a large gap gets its fifth point and is kept; rings of 0
    // and 1 point are not closed (and are skipped).
    spec.scanType = 1;
    r = Cyl(spec);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.mesh->VertexCount(), 3 * 6 + 5);

    // Nothing but short rings: a clear error and no scan.
    ScanFileSpec tiny = MakeCylScan(2, 0.0, 1.0, 4, 0.0, kPi, 4, false, [](double, double) { return 10.0; });
    const std::string path = Write(tiny, "tiny.cyl");
    ui.ExpectMessage("The scan \"" + path + "\" leaves fewer than three points to build a surface from.");
    r = LoadWith(LoadCylScan, path);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.mesh->VertexCount(), 0);
}

TEST_F(CylScan, UnrolledAndMappedPoint)
{
    ScanFileSpec spec = MakeCylScan(2, 20.0, 1.0, 2, 0.0, kPi, 5, false, [](double, double) { return 30.0; });
    ScriptedUserInterface ui;
    ImportOptions.UnRoll = true;
    ScanLoad r = Cyl(spec);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.mesh->VertexCount(), 10);
    const CVec3 u = r.mesh->GetVertexPos(2);   // ring 0, 90 degrees
    EXPECT_NEAR(u.x, 157.08, 0.001);
    EXPECT_EQ(u.y, 20.0);
    EXPECT_EQ(u.z, 30.0);
    EXPECT_EQ(ShortestEdge(*r.mesh) > 0, true);
    EXPECT_GT(r.mesh->FaceCount(), 0);

    ImportOptions.UnRoll = false;
    r = Cyl(spec);
    ASSERT_EQ(r.rc, 0);
    const CVec3 p = r.mesh->GetVertexPos(2);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 30.0);
    EXPECT_EQ(p.z, 20.0);
}

TEST_F(CylScan, BacklashTurnsAlternateRings)
{
    ScanFileSpec spec = MakeCylScan(2, 0.0, 1.0, 4, 0.0, 90 * kDeg, 10, false, [](double, double) { return 15.0; });
    ImportOptions.UnRoll = true;
    ImportOptions.Backlash = true;
    ImportOptions.BacklashAngle = 0.01;
    ScriptedUserInterface ui;
    ScanLoad r = Cyl(spec);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.mesh->VertexCount(), 40);
    for (int i = 0; i < 40; ++i) {
        const CVec3 p = r.mesh->GetVertexPos(i);
        const int ring = static_cast<int>(p.y);
        const double a = (i % 10) * 10 * kDeg + ((ring & 1) ? 0.01 : -0.01) * kDeg;
        EXPECT_NEAR(p.x, 100 * a, 2e-4) << i;
    }
    ImportOptions.DeleteEverySecondSection = true;
    r = Cyl(spec);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.mesh->VertexCount(), 20);
    for (int i = 0; i < 20; ++i) {
        const CVec3 p = r.mesh->GetVertexPos(i);
        EXPECT_TRUE(p.y == 0.0 || p.y == 2.0);
        EXPECT_NEAR(p.x, 100 * (i % 10) * 10 * kDeg, 2e-4) << i;
    }
}

TEST_F(CylScan, ThinnedRingsStayOnTheCylinder)
{
    const ScanFileSpec spec = MakeCylScan(1, 0.0, 1.0, 10, 0.0, 2 * kPi, 720, true,
                                          [](double, double z) { return 20.0 + 0.2 * z; });
    ImportOptions.ReducePoints = true;
    ScriptedUserInterface ui;
    ScanLoad r = Cyl(spec);
    ASSERT_EQ(r.rc, 0);
    const CTriangleMesh& m = *r.mesh;
    EXPECT_LT(m.VertexCount(), 10 * 721);
    EXPECT_GT(m.VertexCount(), 10 * 40);
    ExpectCleanMesh(m);
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVec3 p = m.GetVertexPos(i);
        EXPECT_NEAR(std::hypot(p.x, p.y), 20.0 + 0.2 * p.z, kRadiusTol) << i;
    }
    EXPECT_EQ(InwardFaces(m), 0);
}

// ---- ZYL ----

TEST_F(CylScan, ZylSphereAndGroove)
{
    struct Case {
        const char* what;
        double h0, dh;
        int points;
        std::function<double(double, double)> radius;
        std::function<double(const CVec3&)> error;
    };
    const Case cases[] = {
        {"sphere", -19.0, 0.5, 77, [](double, double h) { return std::sqrt(400.0 - h * h); },
         [](const CVec3& p) { return Length(p) - 20.0; }},
        {"grooved cylinder", 0.0, 0.25, 81, [](double, double h) { return Groove(h); },
         [](const CVec3& p) { return std::hypot(p.x, p.y) - Groove(p.z); }},
    };
    for (const Case& c : cases) {
        const ScanFileSpec spec = MakeZylScan(36, c.h0, c.dh, c.points, c.radius);
        ScriptedUserInterface ui;
        ScanLoad r = Zyl(spec);
        ASSERT_EQ(r.rc, 0) << c.what;
        const CTriangleMesh& m = *r.mesh;
        EXPECT_EQ(m.VertexCount(), 36 * c.points) << c.what;
        ExpectCleanMesh(m);
        for (int i = 0; i < m.VertexCount(); ++i)
            EXPECT_NEAR(c.error(m.GetVertexPos(i)), 0.0, kRadiusTol) << c.what << " vertex " << i;
        EXPECT_EQ(InwardFaces(m), 0) << c.what;
        // ZYL profiles are not closed: the strip between the last profile and the first stays
        // open, as do the ends of the profiles.
        const double hEnd = c.h0 + (c.points - 1) * c.dh;
        auto open = [&](const CVec3& a, const CVec3& b) {
            auto firstProfile = [](const CVec3& p) { return std::fabs(p.y) < 1e-9 && p.x > 0; };
            auto lastProfile = [](const CVec3& p) {
                return std::fabs(std::atan2(p.y, p.x) + 10 * kDeg) < 0.01;
            };
            return (a.z == c.h0 && b.z == c.h0) || (a.z == hEnd && b.z == hEnd) ||
                   (firstProfile(a) && firstProfile(b)) || (lastProfile(a) && lastProfile(b));
        };
        EXPECT_EQ(PositionEdges(m).FirstBadEdge(open), "") << c.what;
    }
}

TEST_F(CylScan, ZylPointPlacesTypesAndBacklash)
{
    ScanFileSpec spec = MakeZylScan(4, 10.0, 1.0, 5, [](double, double) { return 25.0; });
    ScriptedUserInterface ui;
    ImportOptions.UnRoll = true;
    ScanLoad r = Zyl(spec);
    ASSERT_EQ(r.rc, 0);
    // Profile 0 at angle 0, point 2: radius 25 at axial position 12.
    CVec3 p = r.mesh->GetVertexPos(2);
    EXPECT_EQ(p.x, 12.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.z, 25.0);
    p = r.mesh->GetVertexPos(5 + 2);   // profile 1 at 90 degrees
    EXPECT_NEAR(p.y, 100 * kPi / 2, 1e-9);

    ImportOptions.UnRoll = false;
    r = Zyl(spec);
    ASSERT_EQ(r.rc, 0);
    p = r.mesh->GetVertexPos(2);
    EXPECT_EQ(p.x, 25.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.z, 12.0);

    // Type 7 reads exactly like type 6.
    spec.scanType = 7;
    ScanLoad r7 = Zyl(spec);
    ASSERT_EQ(r7.rc, 0);
    ASSERT_EQ(r7.mesh->VertexCount(), r.mesh->VertexCount());
    for (int i = 0; i < r.mesh->VertexCount(); ++i) EXPECT_EQ(r7.mesh->GetVertexPos(i), r.mesh->GetVertexPos(i));

    // Backlash shifts the profiles along the axis: even ones down, odd ones up.
    ImportOptions.UnRoll = true;
    ImportOptions.Backlash = true;
    ImportOptions.BacklashDistance = 0.1;
    r = Zyl(spec);
    ASSERT_EQ(r.rc, 0);
    for (int i = 0; i < r.mesh->VertexCount(); ++i) {
        const CVec3 q = r.mesh->GetVertexPos(i);
        const int profile = i / 5;
        EXPECT_NEAR(q.x, 10.0 + i % 5 + ((profile & 1) ? 0.1 : -0.1), 1e-9) << i;
    }
}

TEST_F(CylScan, ZylNearPointsSpikesAndShortProfiles)
{
    ScanFileSpec spec = MakeZylScan(6, 0.0, 1.0, 12, [](double, double) { return 20.0; });
    // Profile 0: points 5 and 6 share the axial position within 1e-8: point 6 goes, whatever
    // its radius.
    spec.profiles[0].points[6] = {99.0f, 5.0f, 0};
    // Profile 1: a one-point spike.
    spec.profiles[1].points[4].x = 27.0f;
    // Profile 2: 4 points, skipped. Profile 3: a file flag on a point is replaced.
    spec.profiles[2].points.resize(4);
    spec.profiles[3].points[3].flag = -5;
    ScriptedUserInterface ui;
    ImportOptions.UnRoll = true;
    ScanLoad r = Zyl(spec);
    ASSERT_EQ(r.rc, 0);
    const CTriangleMesh& m = *r.mesh;
    EXPECT_EQ(m.VertexCount(), 11 + 11 + 12 * 3);
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVec3 p = m.GetVertexPos(i);
        EXPECT_EQ(p.z, 20.0) << "vertex " << i << " at " << p.x << ", " << p.y;
        EXPECT_NE(p.y, 100 * 2 * kPi / 6 * 2) << "profile 2 is skipped";
    }
    ExpectCleanMesh(m);
}

// ---- Damaged files ----

struct Damage {
    const char* what;
    std::function<void(std::vector<unsigned char>&, size_t p1)> apply;   // p1: offset of profile 1
    std::string message;                                                 // %s: the file name
};

std::string Expand(const std::string& m, const std::string& path)
{
    const size_t at = m.find("%s");
    return at == std::string::npos ? m : m.substr(0, at) + path + m.substr(at + 2);
}

TEST_F(CylScan, RefusedFilesLeaveNoScan)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ScanFileSpec cyl = MakeCylScan(1, 0.0, 1.0, 3, 0.0, 300 * kDeg, 6, false, [](double, double) { return 10.0; });
    const ScanFileSpec zyl = MakeZylScan(3, 0.0, 1.0, 6, [](double, double) { return 10.0; });
    const std::string notFinite = "Profile 2 of the scan \"%s\" holds a number that is not finite or out of range.";
    const std::vector<Damage> both = {
        {"negative count", [](auto& b, size_t p1) { PutI16(b, p1, -3); }, "Profile 2 of the scan \"%s\" claims -3 points"},
        {"count above points per profile", [](auto& b, size_t p1) { PutI16(b, p1, 7); },
         "Profile 2 of the scan \"%s\" claims 7 points; a profile of this scan holds 0 to 6 points."},
        {"largest count", [](auto& b, size_t p1) { PutI16(b, p1, 32767); }, "claims 32767 points"},
        {"first number NaN", [](auto& b, size_t p1) { PutF32(b, p1 + 148, std::nanf("")); }, notFinite},
        {"first number out of range", [](auto& b, size_t p1) { PutF32(b, p1 + 148 + 9, 3e38f); }, notFinite},
        {"second number infinite", [](auto& b, size_t p1) { PutF32(b, p1 + 148 + 9 + 4, -INFINITY); }, notFinite},
        {"more profiles than the file holds", [](auto& b, size_t) { PutU16(b, 85, 4); }, "Can't read from file \"%s\""},
        {"extent NaN", [nan](auto& b, size_t) { PutF64(b, 117 + 8, nan); }, "are not usable numbers"},
        {"raw data", [](auto& b, size_t) { PutI16(b, 83, 4); }, "RAW-file format not supported"},
    };
    struct Kind {
        const char* name;
        const ScanFileSpec* spec;
        int (*reader)(CTriangleMesh&, const std::string&);
        size_t usedDouble;   // offset in a profile header of the number the reader uses
    };
    const Kind kinds[] = {{"CYL", &cyl, LoadCylScan, 12}, {"ZYL", &zyl, LoadZylScan, 4}};
    for (const Kind& k : kinds) {
        std::vector<Damage> cases = both;
        const size_t used = k.usedDouble;
        cases.push_back({"profile number NaN", [nan, used](auto& b, size_t p1) { PutF64(b, p1 + used, nan); }, notFinite});
        cases.push_back({"profile number out of range", [used](auto& b, size_t p1) { PutF64(b, p1 + used, -1e300); },
                         notFinite});
        cases.push_back({"profile number infinite", [used](auto& b, size_t p1) { PutF64(b, p1 + used, INFINITY); },
                         notFinite});
        for (const Damage& d : cases) {
            std::vector<unsigned char> b = ScanFileBytes(*k.spec);
            d.apply(b, ScanProfileOffset(*k.spec, 1));
            const std::string path = dir / "bad.scan";
            ASSERT_TRUE(WriteBytes(path, b));
            ScriptedUserInterface ui;
            ui.ExpectMessage(Expand(d.message, path));
            ScanLoad r = LoadWith(k.reader, path);
            EXPECT_EQ(r.rc, 1) << k.name << ": " << d.what;
            EXPECT_EQ(r.mesh->VertexCount(), 0) << k.name << ": " << d.what;
            EXPECT_EQ(r.mesh->FaceCount(), 0) << k.name << ": " << d.what;
            EXPECT_EQ(ui.Messages().size(), 1u) << k.name << ": " << d.what;
            EXPECT_FALSE(ui.ProgressVisible());
        }
        // The number the reader does not use may hold anything.
        std::vector<unsigned char> b = ScanFileBytes(*k.spec);
        PutF64(b, ScanProfileOffset(*k.spec, 1) + (used == 4 ? 12 : 4), nan);
        const std::string path = dir / "unused.scan";
        ASSERT_TRUE(WriteBytes(path, b));
        ScriptedUserInterface ui;
        EXPECT_EQ(LoadWith(k.reader, path).rc, 0) << k.name;

        // Every truncation is refused with the reading message and leaves no scan.
        const std::vector<unsigned char> whole = ScanFileBytes(*k.spec);
        for (size_t len = 0; len < whole.size(); ++len) {
            ASSERT_TRUE(WriteBytes(path, std::vector<unsigned char>(whole.begin(), whole.begin() + len)));
            ScriptedUserInterface tui;
            tui.ExpectMessage("Can't read from file \"" + path + "\"");
            ScanLoad r = LoadWith(k.reader, path);
            ASSERT_EQ(r.rc, 1) << k.name << " cut to " << len;
            ASSERT_EQ(r.mesh->VertexCount(), 0) << k.name << " cut to " << len;
        }
    }
}

// An unrolled scan holds a hundred times its angles as a coordinate: a profile angle the reader
// takes (below 1e15) can put the unrolled scan beyond the coordinate limit, where it could be saved
// but never opened again. Such a scan is refused and leaves no scan; mapped onto the cylinder the
// same file reads, and an unrolled angle just inside the limit reads too.
TEST_F(CylScan, AnUnrolledScanBeyondTheCoordinateLimitIsRefused)
{
    const ScanFileSpec zyl = MakeZylScan(3, 0.0, 1.0, 6, [](double, double) { return 10.0; });
    struct Case {
        double angle;
        bool unroll;
        bool refused;
    } const cases[] = {{2e13, true, true}, {2e13, false, false}, {9e12, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.angle) + (c.unroll ? " unrolled" : " mapped"));
        std::vector<unsigned char> b = ScanFileBytes(zyl);
        PutF64(b, ScanProfileOffset(zyl, 1) + 4, c.angle);
        const std::string path = dir / "far.zyl";
        ASSERT_TRUE(WriteBytes(path, b));
        ImportOptions.UnRoll = c.unroll;
        ScriptedUserInterface ui;
        if (c.refused)
            ui.ExpectMessage("The scan \"" + path + "\" would lie beyond the largest coordinate that project and "
                             "scan files can hold (1e+15 mm)");
        ScanLoad r = LoadWith(LoadZylScan, path);
        EXPECT_EQ(r.rc, c.refused ? 1 : 0);
        EXPECT_EQ(r.mesh->VertexCount() == 0, c.refused);
        EXPECT_EQ(ui.Messages().size(), c.refused ? 1u : 0u);
        EXPECT_FALSE(ui.ProgressVisible());
        if (!c.refused) {
            EXPECT_TRUE(r.mesh->FitsCoordinateLimit());
        }
    }
}

TEST_F(CylScan, OpeningChecksAsTheReliefReader)
{
    const ScanFileSpec cyl = MakeCylScan(2, 0.0, 1.0, 3, 0.0, kPi, 6, false, [](double, double) { return 10.0; });
    for (auto reader : {LoadCylScan, LoadZylScan}) {
        ScriptedUserInterface ui;
        EXPECT_EQ(LoadWith(reader, "").rc, 1);
        const std::string missing = dir / "missing.cyl";
        ui.ExpectMessage("Can't open file \"" + missing + "\"");
        EXPECT_EQ(LoadWith(reader, missing).rc, 1);
        std::vector<unsigned char> b = ScanFileBytes(cyl);
        b[0] = 'v';
        const std::string path = dir / "magic.cyl";
        ASSERT_TRUE(WriteBytes(path, b));
        ui.ExpectMessage("The file \"" + path + "\" is not a Velmarix scan!");
        EXPECT_EQ(LoadWith(reader, path).rc, 1);
        b = ScanFileBytes(cyl);
        PutU16(b, 85, 0);
        ASSERT_TRUE(WriteBytes(path, b));
        ui.ExpectMessage("Empty file \"" + path + "\"");
        EXPECT_EQ(LoadWith(reader, path).rc, 1);
        EXPECT_EQ(ui.Messages().size(), 3u);
    }
}

} // namespace
