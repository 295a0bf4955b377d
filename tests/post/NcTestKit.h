#pragma once
// Pieces shared by the NC program writer tests: a job (mesh, strategy, tool record, options,
// machine) with known values, small hand-made tool paths, and the expected files.

#include "TriMesh/CTriangleMesh.h"
#include "core/Units.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "post/Lathepostprocessor.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/TestFiles.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace nctest {

inline double Deg(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

inline DPOLARf3 Pt(double vDegrees, double r, double z, unsigned char flags = 0)
{
    DPOLARf3 p{};
    p.V = Deg(vDegrees);
    p.R = r;
    p.Z = z;
    p.flags = flags;
    return p;
}

inline DistrVector<DPOLARf3> MakePath(const std::vector<DPOLARf3>& points)
{
    DistrVector<DPOLARf3> path;
    for (const DPOLARf3& p : points)
        path.PushBack(p);
    return path;
}

// Two passes and a one-point pass: a cut along Z, a plunge, a turn, a shallow descent (feed
// within 10 of the one in force), a layer start, a 45 degree descent, a point equal to the one
// before within 0.00001 after rounding, and values that round to 2 decimals.
inline DistrVector<DPOLARf3> LathePathA()
{
    DPOLARf3 p7 = Pt(20, 7.001, 12.004);
    p7.V = Deg(20) + 1e-6;
    return MakePath({
        Pt(0, 10, 0, DP_PASS_START),
        Pt(0, 10, 5),
        Pt(0, 8, 5),
        Pt(10, 8, 5),
        Pt(10, 7.4951, 15),
        Pt(20, 9, 10, DP_PASS_START | DP_LAYER_START),
        Pt(20, 7, 12),
        p7,
        Pt(30, 7, 12),
        Pt(40, 6, 20, DP_PASS_START),
    });
}

// One pass: a turn of 10 degrees, then one of 20 degrees at radius 10 that the chord tolerance
// 0.1 splits in two.
inline DistrVector<DPOLARf3> FiveAxisPathB()
{
    return MakePath({Pt(0, 10, 0, DP_PASS_START), Pt(10, 10, 0), Pt(30, 10, 5)});
}

inline std::string Expected(const std::string& name)
{
    return ReadFileText(std::filesystem::path(__FILE__).parent_path() / "expected" / name);
}

// Every global the writer reads, set to known values: defaults, a scan whose cylinder box has
// the radius 5 (corner (3, 4)), safety height 20, so the safe radius is 25.
struct NcJob {
    CTriangleMesh mesh;
    T_STRATEGY strategy{};
    Cnc tool;
    bool savedMetric = MetricUnits;
    T_MACHINE savedMachine = MachineDef;
    T_PPOPTIONS savedOptions = PostOptions;

    NcJob()
    {
        mesh.EnableCylinderBox();
        BuildCube(mesh, CVec3(-3, -4, 0), CVec3(3, 4, 10));
        MetricUnits = true;
        SetDefaultMachine();
        SetDefaultPostOptions();
        PostOptions.compact = 0;
        tool.stockAllowance = 0;
        tool.safetyHeight = 20;
        SetHead("%");
        SetTail("M30\r\n%");
    }
    ~NcJob()
    {
        MetricUnits = savedMetric;
        MachineDef = savedMachine;
        PostOptions = savedOptions;
    }
    void SetHead(const char* text)
    {
        std::memset(tool.headText, 0, sizeof tool.headText);
        std::strncpy(tool.headText, text, sizeof tool.headText - 1);
    }
    void SetTail(const char* text)
    {
        std::memset(tool.tailText, 0, sizeof tool.tailText);
        std::strncpy(tool.tailText, text, sizeof tool.tailText - 1);
    }
    void SetLayerText(const char* text)
    {
        std::memset(strategy.layerText, 0, sizeof strategy.layerText);
        std::strncpy(strategy.layerText, text, sizeof strategy.layerText - 1);
    }
    // The three calls as the main window makes them, stopping at the first failure.
    int Run(DistrVector<DPOLARf3>& path, const std::string& file)
    {
        if (int r = OpenNcProgram(&mesh, strategy, tool, file))
            return r;
        if (int r = PostProcessToolPath(path))
            return r;
        return CloseNcProgram();
    }
};

} // namespace nctest
