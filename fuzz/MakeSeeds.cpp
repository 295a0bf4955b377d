// Writes the seed corpora of the fuzzing harnesses: valid files of every kind the program reads,
// made by the program's own writers (and, for scans, by the tests' scan-file writer; for ASCII
// STL, which the program does not write, from the same meshes here), and projects for the
// calculation harness.
//
//   make_seeds <folder>   writes <folder>/<format>/<name> for every harness

#include "TriMesh/CTriangleMesh.h"
#include "app/ProjectBlocks.h"
#include "appstate/VIEW.h"
#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"
#include "lathe/Pathlib.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"
#include "scan/Stl.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScanFileWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string g_root;
int g_failures = 0;

std::string Seed(const char* format, const std::string& name)
{
    fs::create_directories(g_root + "/" + format);
    return g_root + "/" + format + "/" + name;
}

void Expect(bool ok, const std::string& what)
{
    if (!ok) {
        std::fprintf(stderr, "make_seeds: %s failed\n", what.c_str());
        ++g_failures;
    }
}

std::vector<unsigned char> Bytes(const std::string& path)
{
    std::vector<unsigned char> b;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF)
            b.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
    }
    return b;
}

// Runs write(f) into a file of its own.
void WriteBlock(const std::string& path, const std::function<bool(std::FILE*)>& write)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Expect(f && write(f) && std::fclose(f) == 0, path);
}

// Small meshes: a tetrahedron, a placed box, a bumpy cylinder (a closed scan).
void Tetrahedron(CTriangleMesh& m)
{
    m.AddVertex(0, 0, 0);
    m.AddVertex(10, 0, 0);
    m.AddVertex(0, 10, 0);
    m.AddVertex(0, 0, 10);
    m.AddFace(0, 2, 1);
    m.AddFace(0, 1, 3);
    m.AddFace(1, 2, 3);
    m.AddFace(0, 3, 2);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
}

void Box(CTriangleMesh& m)
{
    for (int i = 0; i < 8; ++i)
        m.AddVertex(i & 1 ? 20 : -20, i & 2 ? 15 : -15, i & 4 ? 40 : 0);
    const int f[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& t : f)
        m.AddFace(t[0], t[1], t[2]);
    m.UpdateTriangleList();
    m.Translate(CVec3(1, 2, 3));
    m.UpdateDerivedData();
}

// A 10 mm cube beside the axis, seen within a small range of V.
void Cube(CTriangleMesh& m)
{
    BuildCube(m, CVec3(5, -5, 0), CVec3(15, 5, 10));
}

// A sphere of 1520 faces, radius 15, above the origin.
void Sphere(CTriangleMesh& m)
{
    BuildSphere(m, CVec3(0, 0, 20), 15, 40, 20);
}

// A turned part as exporters write it: a cylinder of radius 15 and 200 mm long, whose 10000
// faces run its whole length.
void LongCylinder(CTriangleMesh& m)
{
    BuildCylinder(m, 15, 0, 200, 5000, 1, false);
}

void Cylinder(CTriangleMesh& m)
{
    const int n = 12, rings = 4;
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n, r = 15 + (i % 3) + j;
            m.AddVertex(r * std::cos(a), r * std::sin(a), 10.0 * j);
        }
    for (int j = 0; j + 1 < rings; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * n + i, b = j * n + (i + 1) % n, c = a + n, d = b + n;
            m.AddFace(a, b, d);
            m.AddFace(a, d, c);
        }
    m.UpdateTriangleList();
    m.EnableCylinderBox();
    m.UpdateDerivedData();
}

// ASCII STL of a mesh's placed triangles, as other programs write it.
void WriteAsciiStl(const std::string& path, const CTriangleMesh& m, const char* name)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        Expect(false, path);
        return;
    }
    std::fprintf(f, "solid %s\n", name);
    for (int t = 0; t < m.FaceCount(); ++t) {
        const CVec3 nrm = m.TransformVector(m.UnitFaceNormal(t));
        std::fprintf(f, "  facet normal %g %g %g\n    outer loop\n", nrm.x, nrm.y, nrm.z);
        for (int c = 0; c < 3; ++c) {
            const CVec3 p = m.TransformPoint(m.GetFaceVertexPos(t, c));
            std::fprintf(f, "      vertex %g %g %g\n", p.x, p.y, p.z);
        }
        std::fprintf(f, "    endloop\n  endfacet\n");
    }
    std::fprintf(f, "endsolid %s\n", name);
    Expect(std::fclose(f) == 0, path);
}

void Meshes()
{
    const std::pair<const char*, void (*)(CTriangleMesh&)> meshes[] = {
        {"tetrahedron", Tetrahedron}, {"box", Box}, {"cylinder", Cylinder}};
    for (const auto& [name, build] : meshes) {
        CTriangleMesh m;
        build(m);
        const std::string n = name;
        Expect(SaveStlBinaryFile(Seed("stl", n + ".stl"), &m) == 0, n + ".stl");
        WriteAsciiStl(Seed("stl", n + "-ascii.stl"), m, name);
        Expect(SaveObjFile(Seed("obj", n + ".obj"), &m) == 0, n + ".obj");
        Expect(SavePlyFile(Seed("ply", n + ".ply"), &m) == 0, n + ".ply");
    }
    // Two solids in one ASCII file, and a binary file whose header begins with "solid" and which
    // has bytes after its last triangle.
    auto write = [](const std::string& path, const std::vector<unsigned char>& b) {
        WriteBlock(path, [&b](std::FILE* f) { return std::fwrite(b.data(), 1, b.size(), f) == b.size(); });
    };
    std::vector<unsigned char> two = Bytes(Seed("stl", "tetrahedron-ascii.stl"));
    const std::vector<unsigned char> box = Bytes(Seed("stl", "box-ascii.stl"));
    two.insert(two.end(), box.begin(), box.end());
    write(Seed("stl", "two-solids-ascii.stl"), two);
    std::vector<unsigned char> solid = Bytes(Seed("stl", "tetrahedron.stl"));
    Expect(solid.size() > 84, "tetrahedron.stl");
    if (solid.size() > 84) std::memcpy(solid.data(), "solid part exported", 19);
    solid.push_back(0);
    solid.push_back(0);
    write(Seed("stl", "solid-header.stl"), solid);
}

void Scans()
{
    auto bumps = [](double x, double y) { return 2.0 + std::sin(x / 3.0) * std::cos(y / 4.0); };
    Expect(WriteScanFile(Seed("relief", "plate.vqm"), MakeReliefScan(0, 0, 8, 6, 1.0, 1.5, bumps)), "relief");
    ScanFileSpec swapped = MakeReliefScan(-4, -3, 6, 5, 0.5, 0.5, bumps);
    swapped.scanFlags = 0x40;
    swapped.coordSys[0] = 5;
    Expect(WriteScanFile(Seed("relief", "swapped.vqm"), swapped), "relief swapped");
    auto groove = [](double, double z) { return GroovedCylinderRadius(20, 3, 10, 5, z); };
    for (int16_t type : {1, 2}) {
        ScanFileSpec cyl = MakeCylScan(type, 0, 2, 8, 0, 2 * M_PI, 24, true, groove);
        Expect(WriteScanFile(Seed("cyl", "rings" + std::to_string(type) + ".cyl"), cyl), "cyl");
        Expect(WriteScanFile(Seed("relief", "rings" + std::to_string(type) + ".vqm"), cyl), "cyl as relief");
    }
    ScanFileSpec options = MakeCylScan(1, 0, 2, 8, 0, 1.5 * M_PI, 20, false, groove);
    options.coordSys[2] = 3;
    Expect(WriteScanFile(Seed("cyl", "open-ring.cyl"), options), "open cyl");
    ScanFileSpec zyl = MakeZylScan(16, 0, 2, 12, [](double a, double h) { return 18 + std::cos(3 * a) + h / 10; });
    Expect(WriteScanFile(Seed("zyl", "profiles.zyl"), zyl), "zyl");
    Expect(WriteScanFile(Seed("relief", "profiles.vqm"), zyl), "zyl as relief");
}

void Records()
{
    // Tool records of every kind of tool.
    for (char type : {'R', 'U', 'E', 'V', 'W', 'K', 'I', 'S', 'C'}) {
        Cnc tool;
        tool.toolType = type;
        if (type == 'S')
            tool.sawAxis = 'Y';
        if (type == 'I')
            tool.secondRadius = 0.1;
        if (type == 'C')
            tool.secondRadius = 2.0;
        Expect(tool.SaveFile(Seed("tool", std::string("tool-") + type + ".CNC")) == 0, "tool");
    }
    Cnc box;
    box.boxStock = 1;
    box.addX = 4;
    box.addY = 6;
    box.gougeCheck = 1;
    box.fiveAxisOutput = 1;
    Expect(box.SaveFile(Seed("tool", "box-5axis.CNC")) == 0, "tool box");

    // Strategies of every pattern.
    for (int direction = 0; direction <= 3; ++direction) {
        T_STRATEGY s{};
        SetDefaultStrategy(s);
        s.direction = static_cast<uint8_t>(direction);
        s.layers = direction == 0;
        s.allV = direction != 1;
        s.vStart = 0.5;
        s.vEnd = 2.5;
        s.zStart = -5;
        s.zEnd = 30;
        s.startCorner = static_cast<uint8_t>(direction);
        std::string name;
        Expect(SaveStrategyFile(s, Seed("strategy", "pattern" + std::to_string(direction) + ".MS"), name) == 0,
               "strategy");
        // A step across (the spiral's pitch) of 0 or less: the fewest passes and a single turn.
        s.stepAcross = direction == 2 ? -3.0 : 0.0;
        Expect(SaveStrategyFile(s, Seed("strategy", "pattern" + std::to_string(direction) + "-across.MS"), name) == 0,
               "strategy");
    }

    SetDefaultMachine();
    Expect(SaveMachineFile(Seed("machine", "default.MAC")) == 0, "machine");
    MachineDef.tiltAxisKind = 0;
    MachineDef.tiltDirection = 0;
    MachineDef.tiltZeroPoint = -90;
    MachineDef.sawCover = 90;
    MachineDef.negateZ = 1;
    Expect(SaveMachineFile(Seed("machine", "a-axis.MAC")) == 0, "machine a-axis");
    SetDefaultMachine();

    SetDefaultPostOptions();
    Expect(SavePostOptionsFile(Seed("ppo", "default.PPO")) == 0, "ppo");
    PostOptions.blockNumbers = 1;
    PostOptions.incremental = 1;
    PostOptions.compact = 0;
    PostOptions.askComment = 1;
    std::strcpy(PostOptions.comment, "a comment");
    Expect(SavePostOptionsFile(Seed("ppo", "numbered.PPO")) == 0, "ppo numbered");
    SetDefaultPostOptions();

    LoadSupportSettings();
    WriteBlock(Seed("supports", "off.SUP"), [](std::FILE* f) { return WriteSupportToProject(f) == 0; });
    Support.upper.on = 1;
    Support.lower.on = 1;
    WriteBlock(Seed("supports", "both.SUP"), [](std::FILE* f) { return WriteSupportToProject(f) == 0; });
    Support.upper.on = 0;
    Support.lower.on = 0;

    // Settings of every type.
    RegClear();
    RegSetBool("Metric", true);
    RegSetString("Dir", "/home/user/Kivo/");
    RegSetInt("UseTask", 4);
    RegSetFloat("Scale.Factor", 25.4);
    RegSetString("File0", "/home/user/Kivo/part.LPJ");
    Expect(RegSave(), "settings");
    const std::vector<unsigned char> settings = Bytes(RegFileName());
    Expect(WriteBytes(Seed("settings", "settings.SETTINGS"), settings), "settings seed");

    // The view state.
    SetViewFileName("KivoLathe.INF");
    SetViewDefaults(View);
    Expect(WriteViewFile() == 0, "view");
    Expect(WriteBytes(Seed("view", "default.INF"), Bytes(ViewFilePath())), "view seed");
    View.Perspective = 0;
    View.ShowGrid = 1;
    View.DisplayMode = 0;
    Expect(WriteViewFile() == 0, "view 2");
    Expect(WriteBytes(Seed("view", "parallel.INF"), Bytes(ViewFilePath())), "view seed 2");
}

// Makes the raw path of m with strategy s (a copy: the builder may change it) and the job's tool
// and keeps it as the job's tool path, marked calculated or not, as the program does before it
// saves a project.
void KeepToolPath(const CTriangleMesh& m, T_STRATEGY s, bool calculated)
{
    ClearToolPath();
    DistrVector<DPOLARf3> path;
    if (BuildToolPath(m, s, CncRecord, path) == 0) {
        T_PATHHEADER h{};
        h.pointCount = path.Size();
        h.calculated = calculated;
        CommitToolPath(h, path);
    }
}

// Projects: every scan with the default records and its raw path, one with a calculated path.
void Projects()
{
    CncRecord = Cnc();
    SetDefaultMachine();
    SetDefaultStrategy(Strategy);
    SetDefaultPostOptions();
    const std::pair<const char*, void (*)(CTriangleMesh&)> meshes[] = {
        {"tetrahedron", Tetrahedron}, {"box", Box}, {"cylinder", Cylinder}};
    int k = 0;
    for (const auto& [name, build] : meshes) {
        CTriangleMesh m;
        m.EnableCylinderBox();
        build(m);
        Strategy.direction = static_cast<uint8_t>(k % 3);
        T_STRATEGY s = Strategy;
        s.stepAlong = 2.0;
        s.stepAcross = 10.0;
        KeepToolPath(m, s, k == 2);
        Support.upper.on = k == 1;
        const std::string project = Seed("project", std::string(name) + ".LPJ");
        WriteBlock(project, [&m](std::FILE* f) {
            bool reported = false;
            return WriteProjectBlocks(f, m, reported);
        });
        // The mesh and path blocks alone, for the mesh block harness.
        std::vector<unsigned char> bytes = Bytes(project);
        const size_t records = 44886 + 1135 + 2209 + 2403 + 1090;
        if (bytes.size() > records)
            Expect(WriteBytes(Seed("meshblock", std::string(name) + ".MESH"),
                              std::vector<unsigned char>(bytes.begin() + records, bytes.end())),
                   "meshblock");
        // The path block alone.
        const size_t mesh = 2226 + 24 * static_cast<size_t>(m.VertexCount()) + 12 * static_cast<size_t>(m.FaceCount());
        if (bytes.size() > records + mesh)
            Expect(WriteBytes(Seed("pathblock", std::string(name) + ".PATH"),
                              std::vector<unsigned char>(bytes.begin() + static_cast<long>(records + mesh), bytes.end())),
                   "pathblock");
        ++k;
    }
    Support.upper.on = 0;
    ClearToolPath();
}

// A V range from .. to instead of the whole turn.
void VRange(T_STRATEGY& s, double from, double to)
{
    s.allV = 0;
    s.vStart = from;
    s.vEnd = to;
}

// Projects for the calculation: every kind of tool and of pattern, the layers, the first section,
// the plunges and the 5-axis output on the small meshes with a fine step along the path, jobs
// far out, where the doubles lie further apart than the step, or whose turns in V have no end in
// practice, a large tool whose every point reaches the whole scan, and a saw blade of 1000 mm
// whose search structure puts every face of a long scan into every sector of every slice.
void Calculations()
{
    // A job: its scan (moved by shift), its tool type and pattern, and what else it sets.
    struct Job {
        const char* name;
        void (*mesh)(CTriangleMesh&);
        CVec3 shift;
        char toolType;
        uint8_t direction;
        void (*more)(Cnc&, T_STRATEGY&);
        bool keepPath = false; // saved with its raw path (its size then gives the harness 3 jobs)
    };
    const CVec3 here(0, 0, 0);
    const Job jobs[] = {
        {"ball-along-v", Box, here, 'R', MS_ALONG_V, nullptr},
        {"flat-along-z", Box, here, 'E', MS_ALONG_Z, nullptr},
        {"spiral-first-section-layers", Cylinder, here, 'R', MS_SPIRAL,
         [](Cnc&, T_STRATEGY& s) {
             s.spiralLayers = 1;
             s.layerDepth = 2;
         }},
        {"bull-nose-layers-links", Cylinder, here, 'U', MS_ALONG_V,
         [](Cnc& t, T_STRATEGY& s) {
             t.secondRadius = 1.5;
             s.layers = 1;
             s.layerDepth = 3;
         }},
        {"first-section", Box, here, 'E', MS_ALONG_Z,
         [](Cnc&, T_STRATEGY& s) {
             s.layers = 1;
             s.firstSectionOnly = 1;
             s.layerDepth = 4;
         }},
        {"saw-along-z", Box, here, 'S', MS_ALONG_Z, [](Cnc& t, T_STRATEGY&) { t.sawAxis = 'Y'; }},
        {"saw-across-gouge", Cylinder, here, 'S', MS_ALONG_V,
         [](Cnc& t, T_STRATEGY&) {
             t.sawAxis = 'Y';
             t.gougeCheck = 1;
             t.gougeHeight = 10;
             t.gougeWidth = 8;
             t.gougeLength = 12;
         }},
        {"core-drill-pecks", Box, here, 'C', MS_ALONG_Z,
         [](Cnc& t, T_STRATEGY& s) {
             t.secondRadius = 2;
             t.drillDepth = 1;
             s.layers = 1;
             s.layerDepth = 2;
         }},
        {"five-axis-box-stock", Cylinder, here, 'R', MS_ALONG_V,
         [](Cnc& t, T_STRATEGY&) {
             t.fiveAxisOutput = 1;
             t.boxStock = 1;
             t.addX = 4;
             t.addY = 6;
         }},
        {"finishing-gouge-supports", Cylinder, here, 'R', MS_ALONG_Z,
         [](Cnc& t, T_STRATEGY&) {
             t.finishing = 1;
             t.gougeCheck = 1;
             t.gougeHeight = 12;
             t.gougeRadius = 8;
             Support.upper.on = 1;
             Support.lower.on = 1;
         }},
        {"cube-at-z-near-1e15-fine-step", Cube, CVec3(0, 0, 1e15 - 20), 'R', MS_ALONG_V,
         [](Cnc&, T_STRATEGY& s) {
             VRange(s, -0.5, 0.5);
             s.stepAlong = 0.01;
         }},
        {"z-range-at-1e14-fine-steps", Cube, here, 'R', MS_ALONG_V,
         [](Cnc&, T_STRATEGY& s) {
             VRange(s, -0.5, 0.5);
             s.allZ = 0;
             s.zStart = 1e14;
             s.zEnd = 1e14 + 1;
             s.stepAlong = 0.01;
             s.stepAcross = 0.05;
         }},
        {"v-range-of-1e300-turns", Cube, here, 'R', MS_ALONG_Z,
         [](Cnc&, T_STRATEGY& s) {
             VRange(s, 0, 1e300);
             s.stepAcross = 1e300;
         }},
        {"step-across-0-along-z", Cube, here, 'R', MS_ALONG_Z, [](Cnc&, T_STRATEGY& s) { s.stepAcross = 0; }},
        {"pitch-negative-spiral", Cylinder, here, 'R', MS_SPIRAL, [](Cnc&, T_STRATEGY& s) { s.stepAcross = -2; }},
        {"step-across-negative-layers-links", Cylinder, here, 'R', MS_ALONG_V,
         [](Cnc&, T_STRATEGY& s) {
             s.stepAcross = -2;
             s.layers = 1;
             s.layerDepth = 2;
         }},
        {"step-across-negative-1e300-layers-links", Box, here, 'R', MS_ALONG_Z,
         [](Cnc&, T_STRATEGY& s) {
             s.stepAcross = -1e300;
             s.layers = 1;
             s.layerDepth = 2;
         }},
        {"cube-at-x-near-1e15", Cube, CVec3(1e15 - 15, 0, 0), 'R', MS_ALONG_Z,
         [](Cnc&, T_STRATEGY& s) { s.stepAlong = 1e13; }},
        {"safety-height-of-1e17", Cube, here, 'R', MS_ALONG_Z, [](Cnc& t, T_STRATEGY&) { t.safetyHeight = 1e17; }},
        {"v-range-of-1e7-turns", Cube, here, 'R', MS_ALONG_Z,
         [](Cnc&, T_STRATEGY& s) {
             VRange(s, 0, 1e7);
             s.stepAcross = 1e9;
         }},
        {"ball-of-500-mm-radius-fine-step", Sphere, here, 'R', MS_ALONG_V,
         [](Cnc& t, T_STRATEGY& s) {
             t.toolRadius = 500;
             s.stepAlong = 0.01;
         },
         true},
        {"saw-blade-of-1000-mm-over-10000-long-faces", LongCylinder, here, 'S', MS_ALONG_V,
         [](Cnc& t, T_STRATEGY&) {
             t.sawAxis = 'Y';
             t.toolRadius = 500;
         }},
    };
    for (const Job& job : jobs) {
        CncRecord = Cnc();
        CncRecord.dataReduction = 0;
        SetDefaultMachine();
        SetDefaultStrategy(Strategy);
        Strategy.stepAlong = 0.05;
        Strategy.stepAcross = 2;
        Strategy.directionMode = 0;
        SetDefaultPostOptions();
        LoadSupportSettings();
        Support.upper.on = 0;
        Support.lower.on = 0;
        CncRecord.toolType = job.toolType;
        Strategy.direction = job.direction;
        if (job.more)
            job.more(CncRecord, Strategy);
        CTriangleMesh m;
        m.EnableCylinderBox();
        job.mesh(m);
        if (job.shift.x != 0 || job.shift.y != 0 || job.shift.z != 0) {
            m.Translate(job.shift);
            m.UpdateDerivedData();
        }
        UpdateSupports(&m);
        if (job.keepPath)
            KeepToolPath(m, Strategy, false);
        else
            ClearToolPath();
        WriteBlock(Seed("calc", std::string(job.name) + ".LPJ"), [&m](std::FILE* f) {
            bool reported = false;
            return WriteProjectBlocks(f, m, reported);
        });
    }
    CncRecord = Cnc();
    SetDefaultStrategy(Strategy);
    Support.upper.on = 0;
    Support.lower.on = 0;
    ClearToolPath();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    g_root = argv[1];
    fs::create_directories(g_root);
    // Default, settings and view-state files go into a work folder beside the seeds.
    const std::string work = g_root + "/.work";
    fs::create_directories(work);
    SetProgramFilePath(work + "/KivoLathe");
    Meshes();
    Scans();
    Records();
    Projects();
    Calculations();
    fs::remove_all(work);
    if (g_failures)
        std::fprintf(stderr, "make_seeds: %d seeds could not be written\n", g_failures);
    return g_failures ? 1 : 0;
}
