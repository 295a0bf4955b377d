// Every command that changes where the scan lies or where its vertices are, driven in the real
// main window under Xvfb at values just inside and just beyond the coordinate limit of the
// readers (1e15 mm). Inside, the edit is made and the job is saved, closed, reopened and found
// equal, and the scan exported as STL, OBJ and PLY reads back through each reader. Beyond, the
// edit is refused with its message and the scan, the undo copy and the project's changed mark
// stay as they were; the job then saves and reopens as well. The judges are the project reader
// and the mesh readers, not the editing code.

#include "app/Document.h"
#include "app/MenuState.h"
#include "app/Projectfile.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "lathe/LatheMillingStrategy.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"
#include "scan/Stl.h"
#include "scan/ui/TfrmMoveRotate.h"
#include "scan/ui/TfrmSmooth.h"
#include "scan/ui/TfrmWrap.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using C = MainCommand;

const double L = MAX_MESH_COORDINATE;
const char* const Refusal = "beyond the largest coordinate that project and scan files can hold (1e+15 mm)";
// Marks the undo copy that was there before the edit.
const char* const EarlierUndo = "the undo copy from before";

void ExpectBox(const CTriangleMesh& m, const CVec3& lo, const CVec3& hi, double tol)
{
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(m.GetBoxMin()[a], lo[a], tol) << "min " << a;
        EXPECT_NEAR(m.GetBoxMax()[a], hi[a], tol) << "max " << a;
    }
}

void Finish(CTriangleMesh& m)
{
    m.UpdateTriangleList();
    m.UpdateDerivedData();
}

// Two triangles in the XZ plane: a heavy one (area 1e20) with its centroid at x = p and a light
// one (area 5e17) whose corners reach down to x = -q. Centring moves the scan by about -p, so the
// light one ends beyond -q. Large enough to keep their shape in an STL file.
const double HeavyArea = 1e20, LightArea = 5e17;
void TwoTriangles(CTriangleMesh& m, double p, double q)
{
    m.AddVertex(p - 1e10, 0, 0);
    m.AddVertex(p + 1e10, 0, 0);
    m.AddVertex(p, 0, 1e10);
    m.AddVertex(-q, 0, 0);
    m.AddVertex(-q + 1e9, 0, 0);
    m.AddVertex(-q, 0, 1e9);
    m.AddFace(0, 1, 2);
    m.AddFace(3, 4, 5);
    Finish(m);
}

// The x of the centroid of TwoTriangles, worked by hand: the area-weighted mean of the two
// triangles' centroids. Centring moves the scan by minus that.
double CentroidX(double p, double q)
{
    return (HeavyArea * p + LightArea * (-q + 1e9 / 3.0)) / (HeavyArea + LightArea);
}

// The q for which the light triangle of TwoTriangles ends at x after centring (-q - CentroidX = x).
double LightReachFor(double p, double x)
{
    return -(x * (HeavyArea + LightArea) + HeavyArea * p + LightArea * 1e9 / 3.0) / HeavyArea;
}


class EditsAtTheLimit : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        savedStrategy = Strategy;
        Strategy.direction = MS_NO_PATTERN;
    }
    void TearDown() override
    {
        Strategy = savedStrategy;
        MainWindowTest::TearDown();
    }

    // A new, empty job with no pattern chosen: a raw path over a scan a thousand billion
    // millimetres wide could not be built, and what is judged here is the scan.
    void NewJob()
    {
        LPJ.Changed = 0;
        ASSERT_EQ(window->NewProject(), 0);
        Strategy.direction = MS_NO_PATTERN;
    }

    // A new job whose scan build makes.
    void MakeScan(const std::function<void(CTriangleMesh&)>& build)
    {
        NewJob();
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        build(*mesh);
        MakeCurrentScan(mesh);
    }

    // An undo copy that differs from the scan, and an unchanged project: what a refused edit
    // must leave alone.
    void MarkDocument()
    {
        window->BackupScanForUndo();
        ASSERT_NE(UndoScan, nullptr);
        UndoScan->m_FileName = EarlierUndo;
        LPJ.Changed = 0;
    }

    // After a refused edit: the message, the scan, the undo copy and the changed mark.
    void ExpectRefused(const SavedMeshState& before, size_t shown, bool undoKept = true)
    {
        ASSERT_NE(CurrentScan, nullptr);
        EXPECT_TRUE(SavedMeshState::Of(*CurrentScan) == before) << "the scan stays as it was";
        EXPECT_EQ(LPJ.Changed, 0) << "the project is not marked changed";
        if (undoKept) {
            ASSERT_NE(UndoScan, nullptr);
            EXPECT_EQ(UndoScan->m_FileName, EarlierUndo) << "the undo copy stays";
        }
        EXPECT_EQ(ui.Messages().size(), shown + 1);
    }

    // After an edit inside the limit: no message, the project changed, a fresh undo copy of the
    // scan from before the edit.
    void ExpectMade(const SavedMeshState& before, size_t shown)
    {
        ASSERT_NE(CurrentScan, nullptr);
        EXPECT_EQ(ui.Messages().size(), shown) << ui.LastMessage();
        EXPECT_FALSE(SavedMeshState::Of(*CurrentScan) == before) << "the edit was made";
        EXPECT_EQ(LPJ.Changed, 1);
        ASSERT_NE(UndoScan, nullptr);
        EXPECT_NE(UndoScan->m_FileName, EarlierUndo) << "a fresh undo copy";
        std::vector<CVec3> undone;
        for (int i = 0; i < UndoScan->VertexCount(); ++i) undone.push_back(UndoScan->GetVertexPos(i));
        EXPECT_TRUE(undone == before.positions) << "the undo copy holds the scan from before";
    }

    // Saves the job, closes it, reopens it and finds the scan equal; exports the scan as STL,
    // OBJ and PLY and reads each back, its box equal to the scan's placed box.
    void ExpectSavesReopensAndExports(const std::string& tag)
    {
        ASSERT_NE(CurrentScan, nullptr);
        const size_t shown = ui.Messages().size();
        const SavedMeshState saved = SavedMeshState::Of(*CurrentScan);
        const std::string project = folder + tag + ".LPJ";
        ASSERT_EQ(SaveProject(project), 0) << ui.LastMessage();
        NewJob();
        ASSERT_EQ(LoadProject(project), 0) << ui.LastMessage();
        ASSERT_NE(CurrentScan, nullptr);
        EXPECT_EQ(ui.Messages().size(), shown) << ui.LastMessage();
        EXPECT_TRUE(SavedMeshState::Of(*CurrentScan) == saved) << "reopened equal";

        struct Export {
            const char* ext;
            std::function<int(const std::string&, const CTriangleMesh*)> save;
            std::function<int(const std::string&, CTriangleMesh*)> load;
            double relative;   // single precision in STL and PLY, decimal text in OBJ
        };
        const Export exports[] = {
            {"stl", SaveStlBinaryFile, [](const std::string& n, CTriangleMesh* m) { return LoadSTLFile(m, n); }, 1e-7},
            {"obj", SaveObjFile, LoadObjFile, 1e-15},
            {"ply", SavePlyFile, LoadPlyFile, 1e-7},
        };
        for (const Export& e : exports) {
            SCOPED_TRACE(e.ext);
            const std::string file = folder + tag + "." + e.ext;
            ASSERT_EQ(e.save(file, CurrentScan), 0) << ui.LastMessage();
            CTriangleMesh back;
            EXPECT_EQ(e.load(file, &back), 0) << ui.LastMessage();
            EXPECT_EQ(ui.Messages().size(), shown) << ui.LastMessage();
            EXPECT_EQ(back.FaceCount(), CurrentScan->FaceCount());
            for (int a = 0; a < 3; ++a) {
                const double lo = saved.boxMin[a], hi = saved.boxMax[a];
                EXPECT_NEAR(back.GetBoxMin()[a], lo, 1e-6 + e.relative * std::fabs(lo)) << a;
                EXPECT_NEAR(back.GetBoxMax()[a], hi, 1e-6 + e.relative * std::fabs(hi)) << a;
            }
        }
    }

    template <class D> void Answer(std::function<void(D&)> inside) { AnswerModal<D>(window.get(), std::move(inside)); }

    T_STRATEGY savedStrategy{};
};

} // namespace

// The pages of "Move, Rotate & Scale": move (Apply and the axis buttons), zero in Z, rotate
// (Apply and the axis buttons), scale, size and centre in XY.
TEST_F(EditsAtTheLimit, MoveRotateAndScaleRefuseAResultBeyondTheLimitAndKeepWhatIsInside)
{
    using Page = std::function<void(TfrmMoveRotate&)>;
    const auto cube = [](CVec3 lo, CVec3 hi) { return [=](CTriangleMesh& m) { BuildCube(m, lo, hi); }; };
    const auto move = [](const char* x, const char* y, const char* z) {
        return Page([=](TfrmMoveRotate& d) {
            d.pgcPages->setCurrentIndex(1);
            d.edX->setText(x);
            d.edY->setText(y);
            d.edZ->setText(z);
            d.butMoveRelative->click();
        });
    };
    const auto moveAxis = [](int axis, const char* text) {
        return Page([=](TfrmMoveRotate& d) {
            d.pgcPages->setCurrentIndex(1);
            QLineEdit* edits[3] = {d.edX, d.edY, d.edZ};
            QPushButton* buttons[3] = {d.butMoveX, d.butMoveY, d.butMoveZ};
            edits[axis]->setText(text);
            buttons[axis]->click();
        });
    };
    const Page zeroBottom = [](TfrmMoveRotate& d) {
        d.pgcPages->setCurrentIndex(0);
        d.rbBottom->setChecked(true);
        d.butMoveOrigin2->click();
    };
    const auto rotate = [](bool axisButton) {
        return Page([=](TfrmMoveRotate& d) {
            d.pgcPages->setCurrentIndex(2);
            d.edRotX->setText("0");
            d.edRotY->setText("0");
            d.edRotZ->setText("45");
            (axisButton ? d.butRotZ : d.butRotate)->click();
        });
    };
    const auto scale = [](const char* f) {
        return Page([=](TfrmMoveRotate& d) {
            d.pgcPages->setCurrentIndex(3);
            d.cbScaleSame->setChecked(true);
            d.edScaleX->setText(f);
            d.butScale->click();
        });
    };
    const auto size = [](const char* x) {
        return Page([=](TfrmMoveRotate& d) {
            d.pgcPages->setCurrentIndex(4);
            d.cbSizeSame->setChecked(true);
            d.edSizeX->setText(x);
            d.butSize->click();
        });
    };
    const Page centre = [](TfrmMoveRotate& d) {
        d.pgcPages->setCurrentIndex(5);
        d.butPrincipal->click();
    };
    struct Case {
        const char* name;
        std::function<void(CTriangleMesh&)> build;
        Page before;   // applied first, inside the limit
        Page apply;
        bool refused;
        CVec3 lo, hi;  // the placed box after an edit inside
        double tol;
    };
    const double D = 1e10;                      // large enough to keep its shape in an STL file
    const double s = 7.07e14, S = 7.072e14;     // sides whose diagonal is just inside / beyond
    const double r2 = std::sqrt(0.5);
    const double p = 8e14, qIn = LightReachFor(p, -L + 1000), qOut = LightReachFor(p, -L - 1000);
    const Case cases[] = {
        {"move x onto the limit", cube({0, 0, 0}, {D, D, D}), nullptr, move("999990000000000", "0", "0"), false,
         {L - D, 0, 0}, {L, D, D}, 0},
        {"move x 1 mm past the limit", cube({0, 0, 0}, {D, D, D}), nullptr, move("999990000000001", "0", "0"), true},
        {"move z by 2e15", cube({0, 0, 0}, {D, D, D}), nullptr, move("0", "0", "2000000000000000"), true},
        {"move x by 9e14 a second time", cube({0, 0, 0}, {D, D, D}), move("900000000000000", "0", "0"),
         move("900000000000000", "0", "0"), true},
        {"move z with its button onto the limit", cube({0, 0, 0}, {D, D, D}), nullptr,
         moveAxis(2, "999990000000000"), false, {0, 0, L - D}, {D, D, L}, 0},
        {"move y with its button 1 mm past the limit", cube({0, 0, 0}, {D, D, D}), nullptr,
         moveAxis(1, "-1000000000000001"), true},
        {"zero in z onto the limit", cube({0, 0, -5e14}, {D, D, 5e14}), nullptr, zeroBottom, false, {0, 0, 0},
         {D, D, L}, 0},
        {"zero in z 1 mm past the limit", cube({0, 0, -5e14 - 1}, {D, D, 5e14}), nullptr, zeroBottom, true},
        {"rotate a diagonal just inside onto Y", cube({0, 0, 0}, {s, s, D}), nullptr, rotate(false), false,
         {-s * r2, 0, 0}, {s * r2, s / r2, D}, 1},
        {"rotate a diagonal just beyond onto Y with its button", cube({0, 0, 0}, {S, S, D}), nullptr, rotate(true),
         true},
        {"scale onto the limit", cube({-5, -5, -5}, {5, 5, 5}), nullptr, scale("2e14"), false, {-L, -L, -L},
         {L, L, L}, 0},
        {"scale by 1e20", cube({-5, -5, -5}, {5, 5, 5}), nullptr, scale("1e20"), true},
        {"size onto the limit", cube({-5, -5, -5}, {5, 5, 5}), nullptr, size("2000000000000000"), false,
         {-L, -L, -L}, {L, L, L}, 0},
        {"size just past the limit", cube({-5, -5, -5}, {5, 5, 5}), nullptr, size("2000000002000000"), true},
        {"centre a scan whose far end comes 1000 mm inside the limit",
         [=](CTriangleMesh& m) { TwoTriangles(m, p, qIn); }, nullptr, centre, false,
         {-L + 1000, 0, 0}, {p + 1e10 - CentroidX(p, qIn), 0, 1e10}, 2},
        {"centre a scan whose far end would pass the limit by 1000 mm",
         [=](CTriangleMesh& m) { TwoTriangles(m, p, qOut); }, nullptr, centre, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        MakeScan(c.build);
        ASSERT_TRUE(window->RunCommand(C::ModifyMove));
        auto* dlg = window->findChild<TfrmMoveRotate*>("frmMoveRotate");
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(dlg->isVisible());
        if (c.before) {
            const size_t earlier = ui.Messages().size();
            c.before(*dlg);
            ASSERT_EQ(ui.Messages().size(), earlier) << ui.LastMessage();
        }
        MarkDocument();
        const SavedMeshState before = SavedMeshState::Of(*CurrentScan);
        const size_t shown = ui.Messages().size();
        if (c.refused)
            ui.ExpectMessage(Refusal);
        c.apply(*dlg);
        if (c.refused) {
            ExpectRefused(before, shown);
        } else {
            ExpectMade(before, shown);
            ExpectBox(*CurrentScan, c.lo, c.hi, c.tol);
        }
        dlg->butClose->click();
        Drain();
        ASSERT_FALSE(dlg->isVisible());
        ExpectSavesReopensAndExports("move" + std::to_string(index));
    }
}

// Modify › "Mirror around Z": the snapping of the angle turns a point whose radius passes the
// limit onto the X axis.
TEST_F(EditsAtTheLimit, MirrorRefusesAResultBeyondTheLimitAndKeepsWhatIsInside)
{
    struct Case {
        const char* name;
        double x;   // the far corners of the slanted triangle
        bool refused;
    };
    const Case cases[] = {
        {"radius 500 mm inside the limit", L - 1000, false},
        {"radius 500 mm beyond the limit", L, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        MakeScan([&](CTriangleMesh& m) { BuildSlantedTriangle(m, c.x, 1e10); });
        MarkDocument();
        const SavedMeshState before = SavedMeshState::Of(*CurrentScan);
        const size_t shown = ui.Messages().size();
        if (c.refused)
            ui.ExpectMessage(Refusal);
        ASSERT_TRUE(window->RunCommand(C::ModifyMirror));
        if (c.refused) {
            ExpectRefused(before, shown);
        } else {
            ExpectMade(before, shown);
            EXPECT_NEAR(CurrentScan->GetBoxMax().x, std::hypot(c.x, 1e9), 1);
            EXPECT_NEAR(CurrentScan->GetBoxMax().y, 0, 1);
        }
        EXPECT_EQ(window->MenuMode(), 0);
        ExpectSavesReopensAndExports("mirror" + std::to_string(index));
    }
}

// Modify › "Smooth...": a fan lying in the plane x = 1e15. At 50 % the centre stays in the
// plane; at 58 % the rounding of 0.42 * 1e15 + 0.58 * 1e15 alone takes it 0.125 mm across the
// limit: refused, the dialog stays open, and Cancel then drops the undo copy it opened with.
TEST_F(EditsAtTheLimit, SmoothRefusesAResultBeyondTheLimitAndKeepsWhatIsInside)
{
    struct Case {
        int strength;
        bool refused;
    };
    const Case cases[] = {{50, false}, {58, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        MakeScan([](CTriangleMesh& m) { BuildHexagonFan(m, L); });
        MarkDocument();
        const SavedMeshState before = SavedMeshState::Of(*CurrentScan);
        const size_t shown = ui.Messages().size();
        if (c.refused)
            ui.ExpectMessage(Refusal);
        bool stayedOpen = false;
        Answer<TfrmSmooth>([&](TfrmSmooth& d) {
            d.tbSmooth->setValue(c.strength);
            d.butOK->click();
            stayedOpen = d.isVisible();
            if (stayedOpen)
                d.butCancel->click();
        });
        ASSERT_TRUE(window->RunCommand(C::ModifySmooth));
        EXPECT_EQ(stayedOpen, c.refused);
        if (c.refused) {
            ExpectRefused(before, shown, false);
            EXPECT_EQ(UndoScan, nullptr) << "Cancel drops the copy the dialog opened with";
        } else {
            ExpectMade(before, shown);
            EXPECT_EQ(CurrentScan->GetBoxMax().x, L);
            EXPECT_EQ(CurrentScan->GetBoxMin().x, L);
        }
        ExpectSavesReopensAndExports("smooth" + std::to_string(c.strength));
    }
}

// File › "Wrap Relief on a cylinder...": a plate 10 mm long and 1 mm high wrapped with a
// diameter that puts its outer edge onto the limit, or 1 mm beyond it.
TEST_F(EditsAtTheLimit, WrapRefusesARingBeyondTheLimitAndKeepsWhatIsInside)
{
    CTriangleMesh plate;
    BuildHeightField(plate, CVec3(0, 0, 0), 4, 4, 2.5, 2.5, [](double x, double) { return x / 10.0; });
    const std::string relief = folder + "plate.stl";
    ASSERT_EQ(SaveStlBinaryFile(relief, &plate), 0);
    struct Case {
        const char* diameter;
        bool refused;
    };
    const Case cases[] = {{"1999999999999998", false}, {"2000000000000000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diameter);
        NewJob();
        ui.ExpectFile(relief, 2);
        if (c.refused)
            ui.ExpectMessage(Refusal);
        bool keptUnwrapped = false, stayedOpen = false;
        Answer<TfrmWrap>([&](TfrmWrap& d) {
            d.butImport->click();
            ASSERT_NE(CurrentScan, nullptr);
            const SavedMeshState imported = SavedMeshState::Of(*CurrentScan);
            d.edD->setText(c.diameter);
            d.butWrap->click();
            keptUnwrapped = SavedMeshState::Of(*CurrentScan) == imported && !d.ScanWrapped;
            stayedOpen = d.isVisible();
            d.butClose->click();
        });
        ASSERT_TRUE(window->RunCommand(C::FileWrap));
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(keptUnwrapped, c.refused);
        if (c.refused) {
            EXPECT_EQ(CurrentScan, nullptr) << "a relief left unwrapped goes with the dialog";
            EXPECT_EQ(LPJ.Changed, 0);
            continue;
        }
        ASSERT_NE(CurrentScan, nullptr);
        EXPECT_EQ(ui.Messages().size(), 0u) << ui.LastMessage();
        // The high end of the plate, at radius 1e15 and a turn of 1e-14, lies on the X axis at 1e15.
        EXPECT_EQ(CurrentScan->GetBoxMax().x, L);
        ExpectSavesReopensAndExports("wrap");
    }
}

// File › "Import scan..." with the inch rule on: a scan 1 mm across scaled by the factor the
// user gives. Refused, the scan is imported as it is.
TEST_F(EditsAtTheLimit, TheInchRuleRefusesAFactorBeyondTheLimit)
{
    CTriangleMesh cube;
    BuildCube(cube, CVec3(-0.5, -0.5, -0.5), CVec3(0.5, 0.5, 0.5));
    const std::string file = folder + "small.stl";
    ASSERT_EQ(SaveStlBinaryFile(file, &cube), 0);
    RegSetBool("Scale", true);
    struct Case {
        const char* factor;
        bool refused;
        double half;   // half the size of the imported scan
    };
    const Case cases[] = {{"2e15", false, L}, {"2.000000002e15", true, 0.5}, {"1e20", true, 0.5}};
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        ++index;
        ui.ExpectInput("Scale data by?", c.factor);
        if (c.refused)
            ui.ExpectMessage(Refusal);
        ASSERT_EQ(Hooks().ImportScanFile(file, 6), 0);
        ASSERT_NE(CurrentScan, nullptr);
        ExpectBox(*CurrentScan, CVec3(-c.half, -c.half, -c.half), CVec3(c.half, c.half, c.half), 0);
        ExpectSavesReopensAndExports("import" + std::to_string(index));
    }
}

// Modify › "Decimate...": the optimal point of a collapse can lie outside a convex scan. A
// sphere whose pole or equator touches the limit, decimated with a large error, stays within
// it, so it saves, reopens and exports.
TEST_F(EditsAtTheLimit, DecimateKeepsAScanAtTheLimitWithinIt)
{
    struct Case {
        const char* name;
        CVec3 centre;
        double radius;
        const char* error;
    };
    const Case cases[] = {
        {"bottom pole at -1e15", CVec3(0, 0, -L + 1e10), 1e10, "400000000"},
        {"equator at +1e15 in x", CVec3(L - 2e10, 0, 0), 2e10, "1000000000"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        MakeScan([&](CTriangleMesh& m) { BuildSphere(m, c.centre, c.radius, 48, 24); });
        const int before = CurrentScan->FaceCount();
        ui.ExpectInput("Max error", c.error);
        ASSERT_TRUE(window->RunCommand(C::ModifyDecimate));
        ASSERT_TRUE(WaitFor([this] { return window->MenuMode() == 0; }));
        EXPECT_LT(CurrentScan->FaceCount(), before / 2);
        EXPECT_EQ(ui.Messages().size(), 0u) << ui.LastMessage();
        for (int a = 0; a < 3; ++a) {
            EXPECT_LE(CurrentScan->GetBoxMax()[a], L) << a;
            EXPECT_GE(CurrentScan->GetBoxMin()[a], -L) << a;
        }
        ExpectSavesReopensAndExports("decimate" + std::to_string(index));
    }
}
