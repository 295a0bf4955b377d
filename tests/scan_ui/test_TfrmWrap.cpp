// The wrap dialog driven as a user would, with a scripted file dialog and a fake main window:
// a relief plate of known heights is imported (STL or relief scan) and bent around Z; every
// vertex is checked against the cylinder it must lie on (radius R0 + height, angle proportional
// to x, y along the axis), also for a scan that was moved and turned before. A diameter that is
// not a number above 0 keeps the dialog open and the scan as it was; "Close" keeps a wrapped scan
// and discards an imported but unwrapped one; unknown and damaged files leave no scan.

#include "scan/ui/TfrmWrap.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/DocumentState.h"
#include "appstate/MainWindowServices.h"
#include "core/Diverse.h"
#include "core/Units.h"
#include "scan/Scanfile.h"
#include "scan/Stl.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScanFileWriter.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The plate: x from 0 to 100 in steps of 5, y from 0 to 40 in steps of 5, lowest point 3 at
// (30, 0).
double Height(double x, double y)
{
    return 3.0 + (x - 30.0) * (x - 30.0) / 500.0 + y / 20.0;
}

// Owns the scan it is given, like the main window's document; records every call.
class FakeServices : public IMainWindowServices {
public:
    std::vector<std::string> calls;
    std::unique_ptr<CTriangleMesh> scan;
    CVec3 zoomMin, zoomMax;

    void RequestRedraw() override { calls.push_back("RequestRedraw"); }
    void ZoomToBox(const CVec3& lo, const CVec3& hi) override
    {
        calls.push_back("ZoomToBox");
        zoomMin = lo;
        zoomMax = hi;
    }
    void MarkProjectChanged() override { calls.push_back("MarkProjectChanged"); }
    void BackupScanForUndo() override { calls.push_back("BackupScanForUndo"); }
    void DropUndoBackup() override { calls.push_back("DropUndoBackup"); }
    void UpdateMenuState(int) override { calls.push_back("UpdateMenuState"); }
    bool AskCncOutputFile(std::string&) override { return true; }
    int RunPostProcessor(const std::string&, int) override { return 1; }
    void UpdateSupports(CTriangleMesh*) override { calls.push_back("UpdateSupports"); }
    CTriangleMesh* CurrentScan() override { return scan.get(); }
    void ReplaceCurrentScan(CTriangleMesh* s) override
    {
        calls.push_back("ReplaceCurrentScan");
        if (s != scan.get())
            scan.reset(s);
    }
};

class WrapDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = InstallMainServices(&services);
        m_metric = MetricUnits;
        MetricUnits = true;
        InitialFaceCount = -1;
        // The plate as a binary STL (placed coordinates, single precision).
        CTriangleMesh plate;
        BuildHeightField(plate, CVec3(0, 0, 0), 20, 8, 5.0, 5.0, Height);
        stlFaces = plate.FaceCount();
        stlVertices = plate.VertexCount();
        ASSERT_EQ(SaveStlBinaryFile(dir / "plate.STL", &plate), 0);
        dlg = std::make_unique<TfrmWrap>();
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void TearDown() override
    {
        dlg.reset();
        InstallMainServices(m_previous);
        MetricUnits = m_metric;
    }

    // "Import..." answered with path and filter index.
    void Import(const std::string& path, int filterIndex)
    {
        ui.ExpectFile(path, filterIndex);
        QTest::mouseClick(dlg->butImport, Qt::LeftButton);
    }
    void Type(const char* text)
    {
        dlg->edD->selectAll();
        QTest::keyClick(dlg->edD, Qt::Key_Delete);
        QTest::keyClicks(dlg->edD, text);
    }
    void Wrap() { QTest::mouseClick(dlg->butWrap, Qt::LeftButton); }

    TempFolder dir{"kl_wrap"};
    FakeServices services;
    ScriptedUserInterface ui;
    std::unique_ptr<TfrmWrap> dlg;
    int stlFaces = 0, stlVertices = 0;

private:
    IMainWindowServices* m_previous = nullptr;
    bool m_metric = true;
};

// Every vertex of a wrapped plate traced back: its angle gives the placed x (a R0 from the placed
// xmin), its axial position the placed y, its radius the placed height above R0. Undoing the
// placement (a turn by `turns` quarter turns about Z, then a shift) gives the plate's own
// coordinates, which must be a grid point whose height the radius shows.
void CheckWrappedPlate(const CTriangleMesh& mesh, double r0, int turns, const CVec3& shift, double xminPlaced,
                       double zminPlaced, double tol)
{
    double M[16];
    mesh.GetMatrix(M);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(M[i], (i % 5 == 0) ? 1.0 : 0.0) << "the wrapped scan is stored placed";
    for (int i = 0; i < mesh.VertexCount(); ++i) {
        const CVec3 q = mesh.GetVertexPos(i);
        const double r = std::hypot(q.x, q.y);
        double a0 = std::atan2(q.y, q.x);
        if (a0 < -1e-9)
            a0 += 2.0 * kPi;
        // Where the ends overlap, an angle just past 0 may also be one just past a full turn.
        bool matched = false;
        for (double a : {a0, a0 + 2.0 * kPi}) {
            // Placed coordinates before the wrap.
            const double px = xminPlaced + a * r0, py = q.z, pz = r - r0 + zminPlaced;
            double x = px - shift.x, y = py - shift.y;
            const double z = pz - shift.z;
            for (int t = 0; t < turns; ++t) { // back by a quarter turn: (x, y) -> (y, -x)
                const double ox = x;
                x = y;
                y = -ox;
            }
            const double gx = std::round(x / 5.0) * 5.0, gy = std::round(y / 5.0) * 5.0;
            if (std::fabs(x - gx) < tol && std::fabs(y - gy) < tol && gx >= 0.0 && gx <= 100.0 && gy >= 0.0 &&
                gy <= 40.0 && std::fabs(z - Height(gx, gy)) < tol)
                matched = true;
        }
        ASSERT_TRUE(matched) << "vertex " << i << " at (" << q.x << ", " << q.y << ", " << q.z
                             << ") is no wrapped point of the plate";
    }
}

// The relief's upper side faces away from the axis after the wrap.
void CheckFacesOutwards(const CTriangleMesh& mesh)
{
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        const CVec3 c = mesh.FaceCentroid(f);
        const CVec3 n = mesh.UnitFaceNormal(f);
        ASSERT_GT(n.x * c.x + n.y * c.y, 0.0) << "face " << f;
    }
}

} // namespace

TEST_F(WrapDialog, ShowsOnlyImportUntilAReliefIsRead)
{
    EXPECT_EQ(dlg->windowTitle(), "Wrap Relief onto a Cylinder");
    EXPECT_TRUE(dlg->windowFlags() & Qt::Tool);
    EXPECT_EQ(dlg->lblExplain->text(), "X-axis of Relief scan will be wrapped around a cylinder in Z. The Relief "
                                       "height will be added to Wrap diameter");
    EXPECT_FALSE(dlg->butWrap->isEnabled());
    EXPECT_FALSE(dlg->edD->isEnabled());
    EXPECT_FALSE(dlg->lblD->isEnabled());
    EXPECT_FALSE(dlg->lblXlength->isVisible());
    EXPECT_FALSE(dlg->lblMinR->isVisible());
    EXPECT_TRUE(dlg->butImport->isEnabled());

    // Both pictures are drawn: grey relief on white.
    for (QWidget* w : {static_cast<QWidget*>(dlg->imgRelief), static_cast<QWidget*>(dlg->imgCylinder)}) {
        const QImage img = w->grab().toImage();
        int grey = 0, white = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (std::abs(c.red() - 160) < 12 && std::abs(c.green() - 160) < 12 && std::abs(c.blue() - 160) < 12)
                    ++grey;
                else if (c == Qt::white)
                    ++white;
            }
        EXPECT_GT(grey, img.width() * img.height() / 20);
        EXPECT_GT(white, img.width() * img.height() / 5);
    }

    // A cancelled file dialog changes nothing.
    ui.ExpectFile("", 5);
    QTest::mouseClick(dlg->butImport, Qt::LeftButton);
    EXPECT_TRUE(services.calls.empty());
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    const FileChoice& fc = ui.FileDialogs()[0];
    EXPECT_FALSE(fc.save);
    EXPECT_EQ(fc.title, "Import scan to Wrap around a cylinder");
    EXPECT_EQ(fc.filter, "Velmarix Relief scan (*.VQM)|*.VQM|StereoLithography file (*.STL)|*.STL|Wavefront's "
                         "Object file format (*.OBJ)|*.OBJ|Stanford Triangle Format(*.PLY)|*.PLY|All supported "
                         "formats|*.VQM; *.STL;*.OBJ;*.PLY");
    EXPECT_EQ(fc.filterIndex, 5);
    EXPECT_EQ(fc.folder, "");
    EXPECT_EQ(fc.fileName, "");
}

TEST_F(WrapDialog, ImportProposesTheClosedCylinderAndWrapPutsEveryVertexOnItsRadius)
{
    // An old scan is replaced at once.
    services.scan = std::make_unique<CTriangleMesh>();
    BuildCube(*services.scan, CVec3(0, 0, 0), CVec3(1, 1, 1));
    Import(dir / "plate.STL", 5);
    ASSERT_NE(services.scan, nullptr);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"ReplaceCurrentScan", "MarkProjectChanged",
                                                        "DropUndoBackup", "RequestRedraw", "ReplaceCurrentScan"}));
    CTriangleMesh& scan = *services.scan;
    EXPECT_EQ(scan.VertexCount(), stlVertices);
    EXPECT_EQ(scan.FaceCount(), stlFaces);
    EXPECT_EQ(InitialFaceCount, stlFaces);
    EXPECT_EQ(scan.m_FileName, "plate.STL");
    // 100 / pi = 31.831; shown rounded.
    EXPECT_EQ(dlg->lblXlength->text(), "X length of Relief scan is 100 mm");
    EXPECT_EQ(dlg->lblMinR->text(), "Closed cylinder diameter 31.83 mm");
    EXPECT_EQ(dlg->lblD->text(), "Wrap diameter [mm]");
    EXPECT_EQ(dlg->edD->text(), "31.83");
    EXPECT_TRUE(dlg->lblXlength->isVisible());
    EXPECT_TRUE(dlg->lblMinR->isVisible());
    EXPECT_TRUE(dlg->butWrap->isEnabled());
    EXPECT_TRUE(dlg->edD->isEnabled());

    // Wrapped with the proposal the ends meet up to the rounding of the diameter.
    services.calls.clear();
    Wrap();
    EXPECT_TRUE(dlg->ScanWrapped);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"MarkProjectChanged", "UpdateSupports", "ZoomToBox",
                                                        "RequestRedraw"}));
    const double r0 = 31.83 / 2.0;
    CheckWrappedPlate(scan, r0, 0, CVec3(0, 0, 0), 0.0, 3.0, 1e-4);
    CheckFacesOutwards(scan);
    EXPECT_EQ(scan.GetBoxMin().x, services.zoomMin.x);
    EXPECT_EQ(scan.GetBoxMax().z, services.zoomMax.z);
    // The lowest point (x = 30 on y = 0) lies on the wrap cylinder at the angle 30 / R0.
    bool found = false;
    for (int i = 0; i < scan.VertexCount(); ++i) {
        const CVec3 q = scan.GetVertexPos(i);
        if (std::fabs(q.z) < 1e-6 && std::fabs(std::hypot(q.x, q.y) - r0) < 1e-6) {
            EXPECT_NEAR(q.x, r0 * std::cos(30.0 / r0), 1e-5);
            EXPECT_NEAR(q.y, r0 * std::sin(30.0 / r0), 1e-5);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // The ends x = 0 and x = 100 at the same y land on (nearly) the same angle.
    auto angleAt = [&](double xWant) {
        for (int i = 0; i < scan.VertexCount(); ++i) {
            const CVec3 q = scan.GetVertexPos(i);
            const double r = std::hypot(q.x, q.y);
            if (std::fabs(q.z - 20.0) < 1e-6 && std::fabs(r - r0 - (Height(xWant, 20.0) - 3.0)) < 1e-4)
                return std::atan2(q.y, q.x);
        }
        return 99.0;
    };
    const double gap = std::remainder(angleAt(0.0) - angleAt(100.0), 2.0 * kPi);
    EXPECT_LT(std::fabs(gap), 1e-3);
    EXPECT_TRUE(ui.Messages().empty());

    // "Close" keeps the wrapped scan.
    QTest::mouseClick(dlg->butClose, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(services.scan.get(), &scan);
}

TEST_F(WrapDialog, APlacedScanIsWrappedOnItsPlacedCoordinates)
{
    struct Case {
        const char* name;
        int quarterTurns;
        CVec3 shift;
        const char* diameter;
        double xminPlaced; // placed xmin of the plate
    };
    const Case cases[] = {
        {"shifted", 0, CVec3(-30, 12, 7), "80", -30.0},
        {"turned and shifted", 1, CVec3(15, -4, -2), "50", -40.0 + 15.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->hide();
        dlg->show();
        Import(dir / "plate.STL", 2);
        ASSERT_NE(services.scan, nullptr);
        CTriangleMesh& scan = *services.scan;
        // As the move and rotate dialog leaves it: the placement changed, the positions not.
        if (c.quarterTurns)
            scan.Rotate(CVec3(0, 0, 90.0 * c.quarterTurns));
        scan.Translate(c.shift);
        scan.UpdateDerivedData();
        ASSERT_NEAR(scan.GetBoxMin().x, c.xminPlaced, 1e-9);
        Type(c.diameter);
        Wrap();
        EXPECT_TRUE(dlg->ScanWrapped);
        const double r0 = std::atof(c.diameter) / 2.0;
        CheckWrappedPlate(scan, r0, c.quarterTurns, c.shift, c.xminPlaced, 3.0 + c.shift.z, 1e-4);
        CheckFacesOutwards(scan);
        EXPECT_NEAR(scan.GetBoxMin().z, c.shift.y, 1e-4); // the placed ymin
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(WrapDialog, AReliefScanWithItsOwnCoordinateSystemIsWrappedAsPlaced)
{
    ScanFileSpec spec = MakeReliefScan(0.0, 0.0, 20, 8, 5.0, 5.0, Height);
    // Origin (5, -10, 2), axes turned a quarter about Z.
    const double cs[12] = {5, -10, 2, 0, 1, 0, -1, 0, 0, 0, 0, 1};
    std::copy(cs, cs + 12, spec.coordSys);
    ASSERT_TRUE(WriteScanFile(dir / "relief.vqm", spec));
    Import(dir / "relief.vqm", 5); // lower-case extension, by extension
    ASSERT_NE(services.scan, nullptr);
    CTriangleMesh& scan = *services.scan;
    ASSERT_GT(scan.VertexCount(), 0);
    double M[16];
    scan.GetMatrix(M);
    ASSERT_FALSE(M[0] == 1.0 && M[12] == 0.0) << "the scan carries its placement";
    std::vector<CVec3> placed;
    for (int i = 0; i < scan.VertexCount(); ++i)
        placed.push_back(scan.TransformPoint(scan.GetVertexPos(i)));
    const CVec3 lo = scan.GetBoxMin();
    Type("64");
    Wrap();
    ASSERT_TRUE(dlg->ScanWrapped);
    const double r0 = 32.0;
    for (int i = 0; i < scan.VertexCount(); ++i) {
        const CVec3 p = placed[static_cast<size_t>(i)];
        const double r = p.z - lo.z + r0, a = (p.x - lo.x) / r0;
        const CVec3 q = scan.GetVertexPos(i);
        ASSERT_NEAR(q.x, r * std::cos(a), 1e-9) << i;
        ASSERT_NEAR(q.y, r * std::sin(a), 1e-9) << i;
        ASSERT_NEAR(q.z, p.y, 1e-9) << i;
        ASSERT_NEAR(scan.TransformPoint(q).x, q.x, 0.0);
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(WrapDialog, ADiameterThatIsNoNumberAboveZeroIsRefusedAndTheScanStaysAsItWas)
{
    Import(dir / "plate.STL", 5);
    ASSERT_NE(services.scan, nullptr);
    CTriangleMesh& scan = *services.scan;
    std::vector<CVec3> before;
    for (int i = 0; i < scan.VertexCount(); ++i)
        before.push_back(scan.GetVertexPos(i));
    const CVec3 boxMin = scan.GetBoxMin();
    for (const char* text : {"0", "-20", "abc", "", "  ", "1e999", "0,0", "1e-320"}) {
        SCOPED_TRACE(text);
        services.calls.clear();
        Type(text);
        ui.ExpectMessage("is not a valid wrap diameter");
        Wrap();
        EXPECT_TRUE(dlg->isVisible()) << "the dialog stays open";
        EXPECT_FALSE(dlg->ScanWrapped);
        EXPECT_TRUE(services.calls.empty());
        ASSERT_EQ(scan.VertexCount(), static_cast<int>(before.size()));
        for (int i = 0; i < scan.VertexCount(); ++i)
            ASSERT_EQ(scan.GetVertexPos(i), before[static_cast<size_t>(i)]);
        EXPECT_EQ(scan.GetBoxMin(), boxMin);
    }
    EXPECT_NE(ui.LastMessage().find("Please enter a diameter greater than 0."), std::string::npos);
    // The entry is corrected and the wrap goes through; a second wrap bends the result again.
    Type("40,5"); // "," as decimal separator
    Wrap();
    EXPECT_TRUE(dlg->ScanWrapped);
    const double r0 = 20.25;
    CheckWrappedPlate(scan, r0, 0, CVec3(0, 0, 0), 0.0, 3.0, 1e-4);
    const CVec3 lo = scan.GetBoxMin();
    std::vector<CVec3> once;
    for (int i = 0; i < scan.VertexCount(); ++i)
        once.push_back(scan.GetVertexPos(i));
    Wrap();
    for (int i = 0; i < scan.VertexCount(); ++i) {
        const CVec3 p = once[static_cast<size_t>(i)];
        const double r = p.z - lo.z + r0, a = (p.x - lo.x) / r0;
        ASSERT_NEAR(scan.GetVertexPos(i).x, r * std::cos(a), 1e-9);
        ASSERT_NEAR(scan.GetVertexPos(i).z, p.y, 1e-9);
    }
}

TEST_F(WrapDialog, InchesAreShownAndReadInInches)
{
    MetricUnits = false;
    Import(dir / "plate.STL", 2);
    ASSERT_NE(services.scan, nullptr);
    // 100 mm = 3.937"; 31.831 mm = 1.2532".
    EXPECT_EQ(dlg->lblXlength->text(), "X length of Relief scan is 3.937 \"");
    EXPECT_EQ(dlg->lblMinR->text(), "Closed cylinder diameter 1.2532 \"");
    EXPECT_EQ(dlg->lblD->text(), "Wrap diameter [\"]");
    Type("2"); // 50.8 mm
    Wrap();
    CheckWrappedPlate(*services.scan, 25.4, 0, CVec3(0, 0, 0), 0.0, 3.0, 1e-4);
}

TEST_F(WrapDialog, CloseDiscardsAnImportedScanThatWasNotWrappedAndNothingElse)
{
    // Closed without an import: a scan the dialog did not bring in stays.
    auto* old = new CTriangleMesh;
    BuildCube(*old, CVec3(0, 0, 0), CVec3(1, 1, 1));
    services.scan.reset(old);
    QTest::mouseClick(dlg->butClose, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(services.scan.get(), old);

    // Imported, not wrapped, closed: no scan.
    dlg->show();
    Import(dir / "plate.STL", 5);
    ASSERT_NE(services.scan, nullptr);
    QTest::mouseClick(dlg->butClose, Qt::LeftButton);
    EXPECT_EQ(services.scan, nullptr);

    // Wrapped, then imported again and closed with ESC: the second import goes too.
    dlg->show();
    Import(dir / "plate.STL", 5);
    Wrap();
    ASSERT_TRUE(dlg->ScanWrapped);
    Import(dir / "plate.STL", 5);
    EXPECT_FALSE(dlg->ScanWrapped);
    ASSERT_NE(services.scan, nullptr);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(services.scan, nullptr);
}

TEST_F(WrapDialog, UnknownAndDamagedFilesLeaveNoScan)
{
    // An extension of no reader, chosen under "All supported formats".
    WriteFileText(dir / "plate.txt", "not a mesh");
    services.scan = std::make_unique<CTriangleMesh>();
    ui.ExpectFile(dir / "plate.txt", 5);
    ui.ExpectMessage("File type not supported");
    QTest::mouseClick(dlg->butImport, Qt::LeftButton);
    EXPECT_EQ(services.scan, nullptr);
    EXPECT_FALSE(dlg->butWrap->isEnabled());

    // The same file under the STL filter is read by the STL reader, which refuses it.
    ui.AllowAnyMessage();
    Import(dir / "plate.txt", 2);
    EXPECT_EQ(services.scan, nullptr);
    EXPECT_FALSE(dlg->butWrap->isEnabled());
    // A truncated relief scan.
    std::vector<unsigned char> bytes = ScanFileBytes(MakeReliefScan(0, 0, 4, 4, 1, 1, Height));
    bytes.resize(bytes.size() - 20);
    ASSERT_TRUE(WriteBytes(dir / "cut.VQM", bytes));
    const size_t shown = ui.Messages().size();
    Import(dir / "cut.VQM", 1);
    EXPECT_EQ(services.scan, nullptr);
    EXPECT_GT(ui.Messages().size(), shown);
    EXPECT_FALSE(dlg->butWrap->isEnabled());
    // Wrap with no scan does nothing, Close leaves nothing.
    dlg->ScanWrapped = false;
    dlg->butWrapClick();
    QTest::mouseClick(dlg->butClose, Qt::LeftButton);
    EXPECT_EQ(services.scan, nullptr);
}

TEST(WrapAroundCylinder, RefusesRadiiThatAreNoPositiveNumber)
{
    CTriangleMesh mesh;
    BuildHeightField(mesh, CVec3(0, 0, 0), 4, 2, 1.0, 1.0, Height);
    const CVec3 p = mesh.GetVertexPos(3);
    for (double r : {0.0, -1.0, std::nan(""), double(INFINITY)})
        EXPECT_EQ(TfrmWrap::WrapAroundCylinder(mesh, r), TfrmWrap::WrapResult::BadRadius) << r;
    EXPECT_EQ(mesh.GetVertexPos(3), p);
    // A point at xmin and zmin lands on (R0, 0, y); one a quarter turn on at height h on (0, R0 + h, y).
    CTriangleMesh flat;
    BuildGrid(flat, CVec3(-2, 1, 4), 4, 1, kPi * 10.0 / 2.0 / 4.0, 1.0); // x from -2 to -2 + 5 pi
    flat.SetVertexPos(4, flat.GetVertexPos(4) + CVec3(0, 0, 1.5));    // (-2 + 5 pi, 1, 5.5)
    flat.UpdateDerivedData();
    ASSERT_EQ(TfrmWrap::WrapAroundCylinder(flat, 10.0), TfrmWrap::WrapResult::Wrapped);
    const CVec3 a = flat.GetVertexPos(0), b = flat.GetVertexPos(4);
    EXPECT_NEAR(a.x, 10.0, 1e-12);
    EXPECT_NEAR(a.y, 0.0, 1e-12);
    EXPECT_NEAR(a.z, 1.0, 1e-12);
    EXPECT_NEAR(b.x, 0.0, 1e-12);
    EXPECT_NEAR(b.y, 11.5, 1e-12);
    EXPECT_NEAR(b.z, 1.0, 1e-12);
}
