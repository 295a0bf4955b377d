// Every kind of file the program accepts, taken in as a user would (the import command, the
// cylinder options, the wrap dialog for a relief, File › Open for a project), then saved as a
// project: the project reopens to the same document (the scan's vertices, faces and placement,
// every record byte for byte), and "Calculate tool path" on the reopened job writes an NC
// program that holds only finite numbers. Each scan taken in is also exported in every format
// of "Export scan...", and each exported file reads back; a scan of points without faces is not
// exported at all, since no reader would take the file.
#include "app/CommandsImportExport.h"
#include "app/Document.h"
#include "app/Projectfile.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Pathlib.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"
#include "scan/Scanfile.h"
#include "scan/Stl.h"
#include "scan/ui/TfrmCYLImportOptions.h"
#include "scan/ui/TfrmWrap.h"
#include "tests/app/JobRecords.h"
#include "tests/app/MainWindowTest.h"
#include "tests/scan/MeshWriters.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScanFileWriter.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using jobrecords::Bytes;
using jobrecords::RawBytes;

// The document as the project file holds it.
struct Job : jobrecords::JobRecords {
    static Job Take()
    {
        Job j;
        static_cast<jobrecords::JobRecords&>(j) = JobRecords::Take();
        PARM tool;
        std::memcpy(&tool, static_cast<const PARM*>(&CncRecord), sizeof tool);
        std::memset(tool.fileName, 0, sizeof tool.fileName); // the open names where the tool came from
        j.tool = RawBytes(tool);
        if (CurrentScan) {
            MESHPARM header;
            std::memcpy(&header, &CurrentScan->m_Parm, sizeof header);
            std::memset(header.Color, 0, 3 * sizeof(float)); // the open gives the scan the view's colour
            j.meshHeader = RawBytes(header);
        }
        return j;
    }
};

void ExpectSameJob(const Job& a, const Job& b) { jobrecords::ExpectSameRecords(a, b); }

// The smallest and largest placed coordinates of the faces' corners.
std::pair<CVec3, CVec3> PlacedFaceBox(const CTriangleMesh& m)
{
    CVec3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (int f = 0; f < m.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) {
            const CVec3 p = m.TransformPoint(m.GetFaceVertexPos(f, c));
            lo = CVec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = CVec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
    return {lo, hi};
}

// The numbers of an NC program, read from outside the writer: in every line outside its
// comments, every address letter followed by a number. Empty text when each is a plain finite
// decimal, else the first bad word; words counts the numbers read.
std::string FirstBadNumber(const std::string& program, int& words)
{
    words = 0;
    size_t from = 0;
    while (from < program.size()) {
        size_t to = program.find('\n', from);
        if (to == std::string::npos)
            to = program.size();
        std::string line;
        int depth = 0;
        for (size_t k = from; k < to; ++k) {
            const char ch = program[k];
            if (ch == '(')
                ++depth;
            else if (ch == ')' && depth > 0)
                --depth;
            else if (depth == 0)
                line += ch;
        }
        from = to + 1;
        std::string upper;
        for (char ch : line)
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (upper.find("INF") != std::string::npos || upper.find("NAN") != std::string::npos)
            return line;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            const char n = line[i + 1];
            if (!std::isalpha(c) || !(std::isdigit(static_cast<unsigned char>(n)) || n == '-' || n == '.'))
                continue;
            size_t j = i + 1;
            if (line[j] == '-')
                ++j;
            const size_t digits = j;
            while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == '.'))
                ++j;
            const std::string word = line.substr(i, j - i);
            if (j == digits)
                return word;
            if (j < line.size() && (line[j] == 'e' || line[j] == 'E'))
                return word + line.substr(j, 4); // an exponent is no NC number
            if (!std::isfinite(std::strtod(word.c_str() + 1, nullptr)))
                return word;
            ++words;
            i = j - 1;
        }
    }
    return "";
}

enum class Kind { StlBinary, StlAscii, Obj, Ply, Cyl, Zyl, Relief, Project, PointsProject };

struct KindCase {
    const char* name;
    Kind kind;
    const char* file;
};

// Every kind of file with a scan of faces.
const KindCase kKinds[] = {
    {"binary STL", Kind::StlBinary, "part.stl"},
    {"ASCII STL", Kind::StlAscii, "part_ascii.STL"},
    {"OBJ", Kind::Obj, "part.obj"},
    {"PLY", Kind::Ply, "part.ply"},
    {"CYL", Kind::Cyl, "rings.CYL"},
    {"ZYL", Kind::Zyl, "profiles.ZYL"},
    {"relief wrapped around a cylinder", Kind::Relief, "relief.VQM"},
    {"project", Kind::Project, "source.LPJ"},
};

class EveryFileKind : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFolderTest::SetUp());
        RegSetInt("UseTask", 1);
        ImportOptions = T_IMPORTOPTIONS();
        savedSupport = Support;
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        MetricUnits = true;
        NcFileName.clear();
        NcFolder = folder;
    }
    void TearDown() override
    {
        ProgramFolderTest::TearDown();
        Support = savedSupport;
        std::memset(&PostOptions, 0, sizeof PostOptions);
        SetDefaultPostOptions(PostOptions);
        std::memset(&MachineDef, 0, sizeof MachineDef);
        SetDefaultMachine(MachineDef);
    }

    // The test scan: a capped cylinder of radius 10 about the turning axis, 20 long, placed.
    static void Cylinder(CTriangleMesh& m)
    {
        BuildCylinder(m, 10.0, 0.0, 20.0, 24, 4, true);
    }

    std::string WriteFile(Kind kind, const std::string& name)
    {
        const std::string path = folder + name;
        CTriangleMesh m;
        Cylinder(m);
        switch (kind) {
        case Kind::StlBinary: EXPECT_EQ(SaveStlBinaryFile(path, &m), 0); break;
        case Kind::Obj: EXPECT_EQ(SaveObjFile(path, &m), 0); break;
        case Kind::Ply: EXPECT_EQ(SavePlyFile(path, &m), 0); break;
        case Kind::StlAscii: {
            std::string text = "solid W\xC3\xBCrfel cylinder\n"; // a name with bytes of 128 and more
            char line[200];
            for (int f = 0; f < m.FaceCount(); ++f) {
                text += " facet normal 0 0 0\n  outer loop\n";
                for (int c = 0; c < 3; ++c) {
                    const CVec3 p = m.GetFaceVertexPos(f, c);
                    std::snprintf(line, sizeof line, "   vertex %.9g %.9g %.9g\n", p.x, p.y, p.z);
                    text += line;
                }
                text += "  endloop\n endfacet\n";
            }
            WriteFileText(path, text + "endsolid cylinder\n");
            break;
        }
        case Kind::Cyl:
            EXPECT_TRUE(WriteScanFile(path, MakeCylScan(1, 0.0, 1.0, 21, 0.0, 2 * M_PI, 72, true,
                                                        [](double a, double) { return 10.0 + 0.5 * std::cos(3 * a); })));
            break;
        case Kind::Zyl:
            EXPECT_TRUE(WriteScanFile(path, MakeZylScan(36, 0.0, 1.0, 21, [](double, double h) {
                                          return GroovedCylinderRadius(10.0, 2.0, 10.0, 4.0, h);
                                      })));
            break;
        case Kind::Relief:
            EXPECT_TRUE(WriteScanFile(path, MakeReliefScan(0.0, 0.0, 40, 8, 1.5, 2.5,
                                                           [](double x, double y) { return 1.0 + x / 30.0 + y / 40.0; })));
            break;
        case Kind::Project: {
            // A job saved by the program itself: the binary STL imported, a placement, supports.
            const std::string stl = WriteFile(Kind::StlBinary, "for_project.stl");
            EXPECT_EQ(Hooks().ImportScanFile(stl, 6), 0);
            if (CurrentScan) {
                CurrentScan->Translate(CVec3(0.5, -0.25, 3.0));
                CurrentScan->UpdateDerivedData();
            }
            Support.upper.on = 1;
            Support.upper.radius = 3;
            ::UpdateSupports(CurrentScan);
            EXPECT_EQ(SaveProject(path), 0);
            LPJ.Changed = 0;
            EXPECT_EQ(window->NewProject(), 0);
            break;
        }
        case Kind::PointsProject: {
            // Points without faces on a helix, as ESC during a triangulation leaves a scan, saved
            // by the program.
            auto* points = new CTriangleMesh;
            points->EnableCylinderBox();
            for (int i = 0; i < 40; ++i)
                points->AddVertex(10.0 * std::cos(0.3 * i), 10.0 * std::sin(0.3 * i), 0.5 * i);
            points->UpdateDerivedData();
            ReplaceCurrentScan(points);
            EXPECT_EQ(SaveProject(path), 0);
            LPJ.Changed = 0;
            EXPECT_EQ(window->NewProject(), 0);
            break;
        }
        }
        return path;
    }

    // Runs `inside` on the modal dialog of type D once it is up.
    template <class D>
    void Answer(std::function<void(D&)> inside)
    {
        AnswerModal<D>(window.get(), std::move(inside));
    }

    // Takes the file in the way the program offers for its kind. 0 taken.
    int TakeIn(Kind kind, const std::string& path)
    {
        switch (kind) {
        case Kind::Cyl:
        case Kind::Zyl:
            Answer<TfrmCYLImportOptions>([](TfrmCYLImportOptions& d) { d.butOK->click(); });
            return Hooks().ImportScanFile(path, 6);
        case Kind::Relief:
            ui.ExpectFile(path, 1);
            Answer<TfrmWrap>([](TfrmWrap& d) {
                d.butImport->click();
                d.edD->setText("40");
                d.butWrap->click();
                d.butClose->click();
            });
            return window->RunCommand(MainCommand::FileWrap) && CurrentScan ? 0 : 1;
        case Kind::Project:
        case Kind::PointsProject:
            return LoadProject(path);
        default:
            return Hooks().ImportScanFile(path, 6);
        }
    }

    T_SUPPORT savedSupport{};
};

} // namespace

TEST_F(EveryFileKind, ASavedProjectReopensToTheSameJobAndItsProgramHoldsOnlyFiniteNumbers)
{
    int index = 0;
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.name);
        ++index;
        const size_t shown = ui.Messages().size();
        const std::string file = WriteFile(c.kind, c.file);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(TakeIn(c.kind, file), 0);
        ASSERT_NE(CurrentScan, nullptr);
        ASSERT_GT(CurrentScan->FaceCount(), 0);
        EXPECT_EQ(ui.Messages().size(), shown) << ui.LastMessage();

        // A coarse strategy along Z, so the calculation is quick; it is part of the job.
        Strategy.direction = MS_ALONG_Z;
        Strategy.allV = 1;
        Strategy.allZ = 1;
        Strategy.stepAlong = 1.0;
        Strategy.stepAcross = 3.0;
        Strategy.layers = 0;
        Strategy.spiralLayers = 0;
        window->MarkProjectChanged();

        const std::string project = folder + "job" + std::to_string(index) + ".LPJ";
        ASSERT_EQ(SaveProject(project), 0);
        const Job saved = Job::Take();

        // Something else entirely, then the project again.
        LPJ.Changed = 0;
        ASSERT_EQ(window->NewProject(), 0);
        auto* other = new CTriangleMesh;
        other->EnableCylinderBox();
        BuildCube(*other, CVec3(-1, -1, 0), CVec3(1, 1, 2));
        ReplaceCurrentScan(other);
        LPJ.Changed = 0;
        ASSERT_EQ(LoadProject(project), 0);
        EXPECT_EQ(ui.Messages().size(), shown) << ui.LastMessage();
        ExpectSameJob(Job::Take(), saved);
        EXPECT_EQ(CheckMeshConsistency(*CurrentScan), "");

        // The reopened job calculated and written.
        const std::string nc = folder + "job" + std::to_string(index) + ".NC";
        ui.ExpectFile(nc);
        ui.ExpectMessage("Calculation time ");
        ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
        ASSERT_TRUE(WaitFor([this] { return window->MenuMode() == 0 && IsToolPathPresent(); }));
        EXPECT_EQ(ui.Messages().back().caption, "Post processor report");
        const std::string program = ReadFileText(nc);
        int words = 0;
        EXPECT_EQ(FirstBadNumber(program, words), "");
        EXPECT_GT(words, 50) << program.substr(0, 400);
        LPJ.Changed = 0;
        ASSERT_EQ(window->NewProject(), 0);
    }
}

// Every scan taken in is exported through "Export scan..." in each format, and its reader takes
// the file back with the scan's faces and placed box. A project that holds points without faces
// opens, but its export is refused before a file name is asked for: no file is written.
TEST_F(EveryFileKind, EveryScanTakenInIsExportedToFilesThatReadBack)
{
    std::vector<KindCase> cases(std::begin(kKinds), std::end(kKinds));
    cases.push_back({"project of points without faces", Kind::PointsProject, "points.LPJ"});
    LPJ.ProjectFolder = folder;
    int index = 0;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        const std::string file = WriteFile(c.kind, c.file);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(TakeIn(c.kind, file), 0);
        ASSERT_NE(CurrentScan, nullptr);
        EXPECT_TRUE(window->CommandAction(MainCommand::FileExport)->isEnabled());
        const int faces = CurrentScan->FaceCount();
        EXPECT_EQ(faces == 0, c.kind == Kind::PointsProject) << "only the points come without faces";
        const auto box = PlacedFaceBox(*CurrentScan);
        for (int f = 0; f < 3; ++f) {
            const MeshWriter& format = MeshWriters()[static_cast<size_t>(f)];
            SCOPED_TRACE(format.name);
            const std::string out = folder + "export" + std::to_string(index) + format.extension;
            const size_t shown = ui.Messages().size(), dialogs = ui.FileDialogs().size();
            if (faces == 0) {
                ui.ExpectMessage(kExportWithoutFacesText);
                ASSERT_TRUE(window->RunCommand(MainCommand::FileExport));
                ASSERT_EQ(ui.Messages().size(), shown + 1);
                EXPECT_EQ(ui.LastMessage(), kExportWithoutFacesText);
                EXPECT_EQ(ui.FileDialogs().size(), dialogs);
                EXPECT_FALSE(std::filesystem::exists(out));
                continue;
            }
            ui.ExpectFile(out, f + 1);
            ASSERT_TRUE(window->RunCommand(MainCommand::FileExport));
            EXPECT_EQ(ui.Messages().size(), shown) << ui.LastMessage();
            CTriangleMesh back;
            ASSERT_EQ(format.read(back, out), 0) << ui.LastMessage();
            EXPECT_EQ(back.FaceCount(), faces);
            const auto backBox = PlacedFaceBox(back);
            EXPECT_LT((backBox.first - box.first).Length(), 1e-4);
            EXPECT_LT((backBox.second - box.second).Length(), 1e-4);
        }
        LPJ.Changed = 0;
        ASSERT_EQ(window->NewProject(), 0);
    }
}
