// Scan files and the relief-scan reader: opening checks, the coordinate system, relief geometry
// against analytic shapes, the reading options, and damaged files.

#include "scan/Scanfile.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Reg.h"
#include "scan/Delauney/Delauney2D.h"
#include "tests/scan/ScanReaderChecks.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScanFileWriter.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// Half a grid step of 0.005 mm, plus the rounding of a float of a few hundred millimetres.
constexpr double kSnapTol = 0.0025 + 1e-4;

class ReliefScan : public ::testing::Test {
protected:
    void SetUp() override { ImportOptions = T_IMPORTOPTIONS{}; }
    void TearDown() override { ImportOptions = T_IMPORTOPTIONS{}; }

    std::string Write(const ScanFileSpec& spec, const std::string& name = "scan.vqm")
    {
        const std::string path = dir / name;
        EXPECT_TRUE(WriteScanFile(path, spec));
        return path;
    }
    ScanLoad Load(const std::string& path) { return LoadWith(LoadReliefScan, path); }

    TempFolder dir{"kl_scanfile"};
};

double Plate(double x, double y) { return 2.0 + 0.1 * x - 0.05 * y; }

// A small plate of 3 profiles of 5 points: the base of the damaged-file tables.
ScanFileSpec SmallPlate() { return MakeReliefScan(0.0, 0.0, 4, 2, 1.0, 1.0, Plate); }

// ---- Records and coordinate system ----

TEST(ScanRecords, CoordinateSystemLimits)
{
    struct Case {
        const char* what;
        double cs[12];
        bool valid;
    };
    const Case cases[] = {
        {"identity", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
        {"X axis squared length 1.21", {5, 6, 7, 1.1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
        {"X axis squared length 0.81", {0, 0, 0, 0.9, 0, 0, 0, 1, 0, 0, 0, 1}, true},
        {"X axis 1.11", {0, 0, 0, 1.11, 0, 0, 0, 1, 0, 0, 0, 1}, false},
        {"Z axis 0.89", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0.89}, false},
        {"origin 1e9", {1e9, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, true},
        {"origin 2e9", {2e9, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, false},
        {"origin NaN", {std::nan(""), 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, false},
        {"axis infinite", {0, 0, 0, 1, 0, 0, 0, INFINITY, 0, 0, 0, 1}, false},
        {"axis NaN", {0, 0, 0, 1, 0, 0, 0, 1, std::nan(""), 0, 0, 1}, false},
        {"zero axis", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        T_SCANCOORDSYS cs;
        std::memcpy(&cs, c.cs, sizeof cs);
        EXPECT_EQ(IsValidCoordinateSystem(cs), c.valid) << c.what;
        ResetCoordinateSystem(cs);
        double r[12];
        std::memcpy(r, &cs, sizeof r);
        const double id[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (int k = 0; k < 12; ++k) EXPECT_EQ(r[k], id[k]) << c.what << " component " << k;
    }
}

TEST(ScanRecords, ImportOptionSettings)
{
    RegClear();
    T_IMPORTOPTIONS o;
    o.BacklashDistance = 0.3;
    ReadImportOptionsSettings(o);
    EXPECT_FALSE(o.DeleteEverySecondSection);
    EXPECT_FALSE(o.ReducePoints);
    EXPECT_FALSE(o.Backlash);
    EXPECT_FALSE(o.UnRoll);
    EXPECT_DOUBLE_EQ(o.BacklashAngle, 0.01);
    EXPECT_DOUBLE_EQ(o.BacklashDistance, 0.3);   // no setting of its own
    EXPECT_EQ(RegCount(), 0);                    // reading stores nothing

    T_IMPORTOPTIONS w{true, true, true, 0.0, 0.02, true};
    WriteImportOptionsSettings(w);
    EXPECT_TRUE(RegGetBool("Import.DelSec", false));
    EXPECT_TRUE(RegGetBool("Import.Kappa", false));
    EXPECT_TRUE(RegGetBool("Import.Backlash", false));
    EXPECT_TRUE(RegGetBool("Import.UnRoll", false));
    EXPECT_DOUBLE_EQ(RegGetFloat("Import.Backlash.Cyl", 0.0), 0.02);
    T_IMPORTOPTIONS r;
    ReadImportOptionsSettings(r);
    EXPECT_TRUE(r.DeleteEverySecondSection && r.ReducePoints && r.Backlash && r.UnRoll);
    EXPECT_DOUBLE_EQ(r.BacklashAngle, 0.02);

    SetReliefImportOptions(r);
    EXPECT_FALSE(r.DeleteEverySecondSection || r.ReducePoints || r.Backlash || r.UnRoll);
    EXPECT_DOUBLE_EQ(r.BacklashAngle, 0.02);
    RegClear();
}

// ---- Geometry ----

TEST_F(ReliefScan, PlateVerticesFacesAndPlacement)
{
    ScanFileSpec spec = MakeReliefScan(0.0, 0.0, 40, 20, 0.5, 0.5, Plate);
    // Origin (10, 20, 30); the scan's X axis is the world's Y, its Y axis the world's -X.
    const double cs[12] = {10, 20, 30, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::copy(cs, cs + 12, spec.coordSys);
    int shaded = 0;
    static int* counter = nullptr;
    counter = &shaded;
    PlanarGeometry::DelauneyShowShaded = [] { ++*counter; };
    ScriptedUserInterface ui;
    ScanLoad r = Load(Write(spec));
    PlanarGeometry::DelauneyShowShaded = nullptr;
    ASSERT_EQ(r.rc, 0);
    const CTriangleMesh& m = *r.mesh;
    EXPECT_EQ(shaded, 1);
    EXPECT_TRUE(ui.Messages().empty());
    ASSERT_EQ(m.VertexCount(), 41 * 21);
    EXPECT_EQ(CheckMeshConsistency(m), "");
    EXPECT_EQ(NonZeroVertexFlags(m), 0);
    const CVec3 dir = m.GetDirection();
    EXPECT_EQ(dir.x, 0.0);
    EXPECT_EQ(dir.y, 0.0);
    EXPECT_EQ(dir.z, -1.0);

    std::set<std::pair<long, long>> seen;
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVec3 p = m.GetVertexPos(i);
        EXPECT_NEAR(p.z, Plate(p.x, p.y), kSnapTol) << i;
        EXPECT_NEAR(p.x * 2, std::round(p.x * 2), 1e-6);
        EXPECT_NEAR(p.y * 2, std::round(p.y * 2), 1e-6);
        seen.insert({std::lround(p.x * 2), std::lround(p.y * 2)});
        const CVec3 w = PlacedVertex(m, i);
        EXPECT_NEAR(w.x, p.y + 10, 1e-9);
        EXPECT_NEAR(w.y, -p.x + 20, 1e-9);
        EXPECT_NEAR(w.z, p.z + 30, 1e-9);
    }
    EXPECT_EQ(seen.size(), 41u * 21u);   // every grid point once

    // The grid's cells are each split in two; only the corner triangles with all three corners
    // on the border go.
    EXPECT_GE(m.FaceCount(), 2 * 40 * 20 - 4);
    EXPECT_LE(m.FaceCount(), 2 * 40 * 20);
    double area = 0;
    for (int f = 0; f < m.FaceCount(); ++f) {
        const CVec3 n = CrossProduct(m.GetFaceVertexPos(f, 1) - m.GetFaceVertexPos(f, 0),
                                     m.GetFaceVertexPos(f, 2) - m.GetFaceVertexPos(f, 0));
        EXPECT_GT(n.z, 0.0) << "face " << f << " faces the scanner";
        area += 0.5 * n.z;
        for (int c = 0; c < 3; ++c) {
            const CVec3 e = m.GetFaceVertexPos(f, (c + 1) % 3) - m.GetFaceVertexPos(f, c);
            EXPECT_LE(std::hypot(e.x, e.y), std::sqrt(0.5) + 1e-6) << "face " << f << " joins neighbours only";
        }
    }
    EXPECT_NEAR(area, 20.0 * 10.0, 4 * 0.125 + 1e-6);
}

TEST_F(ReliefScan, SphereCapLiesOnTheSphere)
{
    const double R = 30.0;
    auto cap = [R](double x, double y) { return std::sqrt(R * R - x * x - y * y) - 20.0; };
    ScanFileSpec spec = MakeReliefScan(-15.0, -15.0, 60, 60, 0.5, 0.5, cap);
    ScriptedUserInterface ui;
    ScanLoad r = Load(Write(spec));
    ASSERT_EQ(r.rc, 0);
    const CTriangleMesh& m = *r.mesh;
    ASSERT_EQ(m.VertexCount(), 61 * 61);
    EXPECT_EQ(CheckMeshConsistency(m), "");
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVec3 p = m.GetVertexPos(i);
        EXPECT_NEAR(Length(p - CVec3(0, 0, -20.0)), R, 2 * kSnapTol) << i;
    }
    // An open sheet: inner edges shared by two faces in opposite directions, border edges by one.
    // (At a corner a triangle of three border points may have gone: its long edge is open too.)
    auto onBorder = [](const CVec3& a, const CVec3& b) {
        auto border = [](const CVec3& p) {
            return std::fabs(std::fabs(p.x) - 15.0) < 1e-6 || std::fabs(std::fabs(p.y) - 15.0) < 1e-6;
        };
        return border(a) && border(b);
    };
    EXPECT_EQ(PositionEdges(m).FirstBadEdge(onBorder), "");
}

TEST_F(ReliefScan, EscapeStopsOnlyTheTriangulation)
{
    const std::string path = Write(MakeReliefScan(0.0, 0.0, 20, 10, 0.5, 0.5, Plate));
    int shaded = 0;
    static int* counter = nullptr;
    counter = &shaded;
    PlanarGeometry::DelauneyShowShaded = [] { ++*counter; };
    ScriptedUserInterface ui;
    ui.QueueEscape(1000000);   // ESC all the time: the reading goes on, the triangulation stops
    ScanLoad r = Load(path);
    PlanarGeometry::DelauneyShowShaded = nullptr;
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.mesh->VertexCount(), 21 * 11);
    EXPECT_EQ(r.mesh->FaceCount(), 0);
    EXPECT_EQ(NonZeroVertexFlags(*r.mesh), 0);
    EXPECT_EQ(shaded, 0);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_FALSE(ui.ProgressVisible());
}

TEST_F(ReliefScan, TrianglesAlongTheBorderGo)
{
    // Profiles of alternating length (x up to 10 or 5): the triangulation fills the notches
    // between the long profiles' ends; triangles with all corners on the border (ends of
    // profiles, first and last profile) are removed.
    ScanFileSpec spec = MakeReliefScan(0.0, 0.0, 10, 10, 1.0, 1.0, Plate);
    for (int j = 1; j < 10; j += 2) spec.profiles[j].points.resize(6);
    ScriptedUserInterface ui;
    ScanLoad r = Load(Write(spec));
    ASSERT_EQ(r.rc, 0);
    const CTriangleMesh& m = *r.mesh;
    EXPECT_EQ(CheckMeshConsistency(m), "");
    auto border = [](const CVec3& p) {
        const int j = static_cast<int>(std::lround(p.y));
        const double end = (j & 1) ? 5.0 : 10.0;
        return j == 0 || j == 10 || p.x == 0.0 || p.x == end;
    };
    int allBorder = 0;
    for (int f = 0; f < m.FaceCount(); ++f) {
        const CVec3 a = m.GetFaceVertexPos(f, 0), b = m.GetFaceVertexPos(f, 1), c = m.GetFaceVertexPos(f, 2);
        allBorder += border(a) && border(b) && border(c);
    }
    EXPECT_EQ(allBorder, 0);
    EXPECT_GT(m.FaceCount(), 0);
}

// ---- Reading options and edge cases ----

TEST_F(ReliefScan, SnappingOfPointsAndPositions)
{
    ScanFileSpec spec;
    for (int j = 0; j < 3; ++j) {
        ScanProfileRecord p;
        p.position = 2.0 * j + 0.0037;
        p.points = {{-1.0012f, 0.0f, 0}, {1.0037f, 1.0012f, 0}, {2.0f, -0.0026f, 0}, {3.0f, 0.0f, 0}};
        spec.profiles.push_back(p);
    }
    spec.scanMax[0] = 3.0;
    ScriptedUserInterface ui;
    ScanLoad r = Load(Write(spec));
    ASSERT_EQ(r.rc, 0);
    const CTriangleMesh& m = *r.mesh;
    ASSERT_EQ(m.VertexCount(), 12);
    const double xs[4] = {-1.0, 1.005, 2.0, 3.0};
    const double zs[4] = {0.0, 1.0, -0.005, 0.0};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            const CVec3 p = m.GetVertexPos(4 * j + i);
            EXPECT_NEAR(p.x, xs[i], 1e-6);
            EXPECT_NEAR(p.y, 2.0 * j + 0.005, 1e-9);
            EXPECT_NEAR(p.z, zs[i], 1e-6);
        }
}

TEST_F(ReliefScan, SwappedProfilesLieAlongY)
{
    ScanFileSpec spec = MakeReliefScan(0.0, 7.0, 4, 2, 1.0, 1.0, Plate);
    spec.scanFlags = 0x40 | 0x01;   // other bits mean nothing
    ScriptedUserInterface ui;
    ScanLoad r = Load(Write(spec));
    ASSERT_EQ(r.rc, 0);
    for (int i = 0; i < 5; ++i) {
        const CVec3 p = r.mesh->GetVertexPos(i);
        EXPECT_EQ(p.x, 7.0);
        EXPECT_NEAR(p.y, i, 1e-9);
    }
}

TEST_F(ReliefScan, NearPointsShortAndSkippedProfiles)
{
    ScanFileSpec spec = MakeReliefScan(0.0, 0.0, 9, 3, 1.0, 1.0, Plate);
    // Profile 1: points 3 and 4 share x within 1e-8 after snapping: point 4 goes, whatever its height.
    spec.profiles[1].points[4] = {3.001f, 50.0f, 0};
    // Profile 2 has only 2 points: skipped. Profile 3 has 4 points: kept.
    spec.profiles[2].points.resize(2);
    spec.profiles[3].points.resize(4);
    ScriptedUserInterface ui;
    ScanLoad r = Load(Write(spec));
    ASSERT_EQ(r.rc, 0);
    const CTriangleMesh& m = *r.mesh;
    ASSERT_EQ(m.VertexCount(), 10 + 9 + 4);
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVec3 p = m.GetVertexPos(i);
        EXPECT_NE(p.y, 2.0);
        EXPECT_LT(p.z, 49.0);
    }
}

TEST_F(ReliefScan, EverySecondSectionAndBacklash)
{
    ScanFileSpec spec = MakeReliefScan(0.0, 0.0, 8, 9, 1.0, 1.0, Plate);   // 10 profiles
    ImportOptions.DeleteEverySecondSection = true;
    ImportOptions.Backlash = true;   // no effect while every second section is deleted
    ImportOptions.BacklashDistance = 0.25;
    ScriptedUserInterface ui;
    const std::string path = Write(spec);
    ScanLoad r = Load(path);
    ASSERT_EQ(r.rc, 0);
    std::set<double> ys;
    for (int i = 0; i < r.mesh->VertexCount(); ++i) {
        const CVec3 p = r.mesh->GetVertexPos(i);
        ys.insert(p.y);
        EXPECT_NEAR(p.x, std::round(p.x), 1e-9);
    }
    EXPECT_EQ(ys, (std::set<double>{0, 2, 4, 6, 8}));
    // Profile 9, the last one with its border code, is not read: profile 8 is border only at its
    // ends, so the triangles between profiles 6 and 8 stay.
    int topFaces = 0;
    for (int f = 0; f < r.mesh->FaceCount(); ++f) {
        double ymin = 1e9;
        for (int c = 0; c < 3; ++c) ymin = std::min(ymin, r.mesh->GetFaceVertexPos(f, c).y);
        topFaces += ymin == 6.0;
    }
    EXPECT_GE(topFaces, 2 * 8 - 2);

    ImportOptions.DeleteEverySecondSection = false;
    r = Load(path);
    ASSERT_EQ(r.rc, 0);
    ASSERT_EQ(r.mesh->VertexCount(), 90);
    for (int i = 0; i < 90; ++i) {
        const CVec3 p = r.mesh->GetVertexPos(i);
        const int j = static_cast<int>(std::lround(p.y));
        EXPECT_NEAR(p.x - (i % 9), (j & 1) ? 0.25 : -0.25, 1e-6) << i;
    }
}

TEST_F(ReliefScan, ThinningKeepsEndsAndBends)
{
    // Straight profiles with a sharp step in the middle.
    auto step = [](double x, double) { return x < 25.0 ? 0.0 : 5.0; };
    ScanFileSpec spec = MakeReliefScan(0.0, 0.0, 100, 2, 0.5, 1.0, step);
    ImportOptions.ReducePoints = true;
    ScriptedUserInterface ui;
    ScanLoad r = Load(Write(spec));
    ASSERT_EQ(r.rc, 0);
    const CTriangleMesh& m = *r.mesh;
    EXPECT_LT(m.VertexCount(), 3 * 60);
    bool first = false, last = false, low = false, high = false;
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVec3 p = m.GetVertexPos(i);
        first |= p.x == 0.0;
        last |= p.x == 50.0;
        low |= p.x == 24.5;
        high |= p.x == 25.0;
        EXPECT_EQ(p.z, step(p.x, 0)) << "thinning moves no point";
    }
    EXPECT_TRUE(first && last && low && high);
}

TEST_F(ReliefScan, HeaderTextCaseAndTypesOfOtherReaders)
{
    ScanFileSpec spec = SmallPlate();
    spec.headerText = "velm TECHNOLOGY (c) V2";
    spec.scanType = -7;   // any type that is not listed is a relief
    ScriptedUserInterface ui;
    ScanLoad r = Load(Write(spec));
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.mesh->VertexCount(), 15);

    // A file with the extension of a relief whose header says ZYL is read as ZYL: mapped onto
    // the cylinder, with the scan direction of cylinder scans.
    ScanFileSpec zyl = MakeZylScan(12, 0.0, 1.0, 8, [](double, double) { return 25.0; });
    r = Load(Write(zyl, "zyl.vqm"));
    ASSERT_EQ(r.rc, 0);
    for (int i = 0; i < r.mesh->VertexCount(); ++i) {
        const CVec3 p = r.mesh->GetVertexPos(i);
        EXPECT_NEAR(std::hypot(p.x, p.y), 25.0, 0.005);
    }
    EXPECT_EQ(r.mesh->GetDirection().z, 0.0);

    ScanFileSpec cyl = MakeCylScan(1, 0.0, 1.0, 4, 0.0, 2 * M_PI, 36, true, [](double, double) { return 10.0; });
    r = Load(Write(cyl, "cyl.vqm"));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.mesh->VertexCount(), 4 * 37);   // each closed ring gets its extra point
}

// ---- Opening checks and damaged files ----

struct Refusal {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
    std::string message;   // %s is the file name
};

std::string Expand(const std::string& m, const std::string& path)
{
    const size_t at = m.find("%s");
    return at == std::string::npos ? m : m.substr(0, at) + path + m.substr(at + 2);
}

TEST_F(ReliefScan, OpeningChecksAndRefusedFiles)
{
    const ScanFileSpec spec = SmallPlate();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const size_t p1 = ScanProfileOffset(spec, 1);
    const std::vector<Refusal> cases = {
        {"wrong magic", [](auto& b) { b[2] = 'X'; }, "The file \"%s\" is not a Velmarix scan!"},
        {"wrong text", [](auto& b) { b[3 + 21] = '3'; }, "File version not correct!"},
        {"text without terminator", [](auto& b) { std::fill(b.begin() + 3, b.begin() + 83, 'A'); },
         "File version not correct!"},
        {"no profiles", [](auto& b) { PutU16(b, 85, 0); }, "Empty file \"%s\""},
        {"no points per profile", [](auto& b) { PutU16(b, 91, 0); }, "Empty file \"%s\""},
        {"raw type 3", [](auto& b) { PutI16(b, 83, 3); }, "RAW-file format not supported"},
        {"raw type 4", [](auto& b) { PutI16(b, 83, 4); }, "RAW-file format not supported"},
        {"more profiles than the file holds", [](auto& b) { PutU16(b, 85, 65535); }, "Can't read from file \"%s\""},
        {"one profile more", [](auto& b) { PutU16(b, 85, 4); }, "Can't read from file \"%s\""},
        {"negative count", [p1](auto& b) { PutI16(b, p1, -1); }, "Profile 2 of the scan \"%s\" claims -1 points"},
        {"count above points per profile", [p1](auto& b) { PutI16(b, p1, 6); },
         "Profile 2 of the scan \"%s\" claims 6 points; a profile of this scan holds 0 to 5 points."},
        {"count beyond the file", [](auto& b) { PutU16(b, 91, 30000); PutI16(b, b.size() - 5 * 9 - 148, 30000); },
         "Can't read from file \"%s\""},
        {"x not a number", [p1](auto& b) { PutF32(b, p1 + 148 + 9, std::nanf("")); },
         "Profile 2 of the scan \"%s\" holds a number that is not finite or out of range."},
        {"x far out", [p1](auto& b) { PutF32(b, p1 + 148 + 18, -1e30f); },
         "Profile 2 of the scan \"%s\" holds a number that is not finite or out of range."},
        {"height infinite", [p1](auto& b) { PutF32(b, p1 + 148 + 4, INFINITY); },
         "Profile 2 of the scan \"%s\" holds a number that is not finite or out of range."},
        {"position not a number", [nan, p1](auto& b) { PutF64(b, p1 + 12, nan); },
         "Profile 2 of the scan \"%s\" holds a number that is not finite or out of range."},
        {"extent not a number", [nan](auto& b) { PutF64(b, 117 + 16, nan); }, "are not usable numbers"},
        {"extent infinite", [](auto& b) { PutF64(b, 93, -INFINITY); }, "are not usable numbers"},
        {"step overflows", [](auto& b) { PutF64(b, 93, -1.7e308); PutF64(b, 117, 1.7e308); }, "are not usable numbers"},
    };
    for (const Refusal& c : cases) {
        std::vector<unsigned char> b = ScanFileBytes(spec);
        c.damage(b);
        const std::string path = dir / "bad.vqm";
        ASSERT_TRUE(WriteBytes(path, b));
        ScriptedUserInterface ui;
        ui.ExpectMessage(Expand(c.message, path));
        ScanLoad r = Load(path);
        EXPECT_EQ(r.rc, 1) << c.what;
        EXPECT_EQ(r.mesh->VertexCount(), 0) << c.what;
        EXPECT_EQ(r.mesh->FaceCount(), 0) << c.what;
        ASSERT_EQ(ui.Messages().size(), 1u) << c.what;
        EXPECT_EQ(ui.Messages()[0].caption, "Velmarix Error Message");
        EXPECT_FALSE(ui.ProgressVisible()) << c.what;
    }

    // A profile position that is not a number in a profile that would be skipped counts too;
    // a coordinate system that is not a number is only replaced.
    {
        std::vector<unsigned char> b = ScanFileBytes(spec);
        PutF64(b, 154 + 8 * 4, nan);
        PutF64(b, 154, 5.0);
        const std::string path = dir / "cs.vqm";
        ASSERT_TRUE(WriteBytes(path, b));
        ScriptedUserInterface ui;
        ScanLoad r = Load(path);
        ASSERT_EQ(r.rc, 0);
        double M[16];
        r.mesh->GetMatrix(M);
        const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int k = 0; k < 16; ++k) EXPECT_EQ(M[k], id[k]) << k;
    }
}

TEST_F(ReliefScan, MissingEmptyNameAndFolder)
{
    {
        ScriptedUserInterface ui;
        ScanLoad r = Load("");
        EXPECT_EQ(r.rc, 1);
        EXPECT_TRUE(ui.Messages().empty());
    }
    {
        const std::string path = dir / "none.vqm";
        ScriptedUserInterface ui;
        ui.ExpectMessage("Can't open file \"" + path + "\"");
        EXPECT_EQ(Load(path).rc, 1);
    }
    {
        ScriptedUserInterface ui;
        ui.ExpectMessage("\"" + dir.path.string() + "\" is not a regular file");
        EXPECT_EQ(Load(dir.path.string()).rc, 1);
    }
}

TEST_F(ReliefScan, EveryTruncationIsRefusedAndLeavesNoScan)
{
    const std::vector<unsigned char> whole = ScanFileBytes(SmallPlate());
    const std::string path = dir / "cut.vqm";
    for (size_t len = 0; len < whole.size(); ++len) {
        ASSERT_TRUE(WriteBytes(path, std::vector<unsigned char>(whole.begin(), whole.begin() + len)));
        ScriptedUserInterface ui;
        ui.ExpectMessage("Can't read from file \"" + path + "\"");
        ScanLoad r = Load(path);
        ASSERT_EQ(r.rc, 1) << len;
        ASSERT_EQ(r.mesh->VertexCount(), 0) << len;
        ASSERT_EQ(r.mesh->FaceCount(), 0) << len;
    }
    ASSERT_TRUE(WriteBytes(path, whole));
    ScriptedUserInterface ui;
    EXPECT_EQ(Load(path).rc, 0);
}

// The coordinate system of a relief scan may stretch an axis by up to 1.1, and the backlash moves
// the points along X: a scan whose points the reader takes (at most 1e15) can so be placed beyond
// the coordinate limit, where it could be read and saved but never opened again. Such a scan is
// refused and leaves no scan; just inside the limit it reads.
TEST_F(ReliefScan, AScanPlacedBeyondTheCoordinateLimitIsRefused)
{
    struct Case {
        const char* name;
        double xAxis;      // x of the X axis
        double xEnd;       // x of the profiles' last points
        double backlash;   // 0: none
        bool refused;
    } const cases[] = {
        {"X axis 1.1, placed at 0.99e15", 1.1, 9e14, 0, false},
        {"X axis 1.1, placed at 1.045e15", 1.1, 9.5e14, 0, true},
        {"backlash past the limit", 1.0, 9.99e14, 2e12, true},
        {"backlash within the limit", 1.0, 9.9e14, 2e12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanFileSpec spec = MakeReliefScan(0.0, 0.0, 2, 3, c.xEnd / 2, 1.0, Plate);
        spec.coordSys[3] = c.xAxis;
        ImportOptions.Backlash = c.backlash != 0;
        ImportOptions.BacklashDistance = c.backlash;
        const std::string path = Write(spec, "far.vqm");
        ScriptedUserInterface ui;
        if (c.refused)
            ui.ExpectMessage("The scan \"" + path + "\" would lie beyond the largest coordinate that project and "
                             "scan files can hold (1e+15 mm)");
        ScanLoad r = Load(path);
        EXPECT_EQ(r.rc, c.refused ? 1 : 0);
        EXPECT_EQ(r.mesh->VertexCount() == 0, c.refused);
        EXPECT_EQ(ui.Messages().size(), c.refused ? 1u : 0u) << ui.LastMessage();
        EXPECT_FALSE(ui.ProgressVisible());
        if (!c.refused) {
            double xmax = 0;
            for (int i = 0; i < r.mesh->VertexCount(); ++i) xmax = std::max(xmax, r.mesh->GetVertexPos(i).x);
            EXPECT_GT(c.xAxis * xmax, 9.8e14) << "near the limit";
            EXPECT_TRUE(r.mesh->FitsCoordinateLimit());
            CTriangleMesh back;
            EXPECT_EQ(ReadBackThroughProjectBlock(*r.mesh, back), 0) << ui.LastMessage();
        }
    }
}

TEST_F(ReliefScan, FewerThanThreePointsIsAnError)
{
    ScanFileSpec spec;
    for (int j = 0; j < 5; ++j) {
        ScanProfileRecord p;
        p.position = j;
        p.points = {{0.0f, 1.0f, 0}, {1.0f, 1.0f, 0}};   // every profile too short
        spec.profiles.push_back(p);
    }
    // A profile of three points whose points all fall together.
    ScanProfileRecord same;
    same.points = {{1.0f, 0.0f, 0}, {1.0f, 1.0f, 0}, {1.000000001f, 2.0f, 0}};
    spec.profiles.push_back(same);
    const std::string path = Write(spec);
    ScriptedUserInterface ui;
    ui.ExpectMessage("The scan \"" + path + "\" leaves fewer than three points to build a surface from.");
    ScanLoad r = Load(path);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.mesh->VertexCount(), 0);
}

} // namespace
