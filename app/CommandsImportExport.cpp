#include "app/CommandsImportExport.h"

#include "app/Document.h"
#include "app/Reopen.h"
#include "app/SceneDrawing.h"
#include "app/TOpenGLView.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "scan/CDecimate3Mesh.h"
#include "scan/Cylscan.h"
#include "scan/MeshExport.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"
#include "scan/Stl.h"
#include "scan/ui/TfrmCYLImportOptions.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

QPointer<TfrmCYLImportOptions> g_importOptions;

void ShowHintText(const std::string& text)
{
    UI().SetPanelText(SceneHintPanel, text);
    UI().DispatchPending();
}

// The file-name part of a path.
std::string FileNamePart(const std::string& name)
{
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The import options dialog before a cylinder scan: true on OK.
bool AskImportOptions()
{
    if (!g_importOptions)
        g_importOptions = new TfrmCYLImportOptions(frmMain);
    return g_importOptions->exec() == QDialog::Accepted;
}

// The reader of the type into a new, empty mesh. 0 read; else failed and reported.
int ReadScan(int type, CTriangleMesh& mesh, const std::string& name)
{
    switch (type) {
    case 1: return LoadCylScan(mesh, name);
    case 2: return LoadZylScan(mesh, name);
    case 3: return LoadSTLFile(&mesh, name);
    case 4: return LoadObjFile(name, &mesh);
    case 5: return LoadPlyFile(name, &mesh);
    default: return 1;
    }
}

// " mm", or a blank and the inch mark.
const char* SizeUnit() { return MetricUnits ? " mm" : " \""; }

} // namespace

void ApplyInchRule(CTriangleMesh& scan)
{
    if (!RegGet(RegKeys::Scale))
        return;
    const CVec3 lo = scan.GetBoxMin(), hi = scan.GetBoxMax();
    const double d = (hi - lo).Length();
    if (!(d < RegGet(RegKeys::ScaleLessThan)))
        return;
    double factor = RegGet(RegKeys::ScaleFactor);
    if (RegGet(RegKeys::ScaleAsk)) {
        std::string text = DoubleToText(factor);
        const std::string caption = "Size is only " + FormatLength(d) + SizeUnit();
        if (!UI().InputText(caption, "Scale data by?", text))
            return; // imported as it is
        const double v = TextToDouble(text);
        if (v > 0.0 && std::isfinite(v))
            factor = v;
        RegSet(RegKeys::ScaleFactor, factor);
    }
    scan.Scale((lo + hi) * 0.5, CVec3(factor, factor, factor));
}

int ImportScanFile(const std::string& name, int type)
{
    TfrmMain* window = frmMain;
    if (window == nullptr)
        return 1;
    // The type first: an unknown one leaves the document as it is.
    if (type == 6)
        type = ImportTypeByExtension(name);
    if (type < 1 || type > 5)
        return ErrorMessage("File type not supported");

    window->UpdateMenuState(1);
    // The options of the cylinder readers; Cancel reads nothing.
    if ((type == 1 || type == 2) && !AskImportOptions()) {
        window->UpdateMenuState(0);
        return 1;
    }
    // Read into a new mesh; the current scan goes only when the new one is whole.
    auto scan = std::make_unique<CTriangleMesh>();
    scan->EnableCylinderBox();
    const int r = ReadScan(type, *scan, name);
    window->UpdateMenuState(0);
    if (r != 0)
        return 1; // the reader has reported it

    ReplaceCurrentScan(scan.release());
    CTriangleMesh* current = ::CurrentScan;
    LPJ.ScanFileName = name;
    window->DropUndoBackup(); // a copy of the scan that is gone

    ApplyInchRule(*current);
    View.DisplayMode = VIEW_SHADED;
    current->m_FileName = FileNamePart(name);

    InitialFaceCount = current->FaceCount();
    window->UpdateMenuState(0);
    window->MarkProjectChanged(); // the raw path of the new scan
    window->UpdateSupports(current);

    ApplyScanColor(current);
    View.ShowPath = 1;
    View.ShowScan = 1;
    SetScanDisplayMode(VIEW_SHADED, current); // render arrays of faces (points for a mesh without)
    ZoomAll();
    RequestRedraw();
    return 0;
}

void bImportClick()
{
    TfrmMain* window = frmMain;
    if (window == nullptr || !window->AskSaveChanges())
        return;
    FileChoice c;
    c.save = false;
    c.title = "Import scan";
    c.filter = ImportScanFilter;
    c.filterIndex = 6;
    c.folder = LPJ.ProjectFolder;
    c.fileName = RemoveExtension(LPJ.ScanFileName);
    c.defaultExt = "STL";
    if (!UI().ChooseFile(c))
        return;
    // The filter index is the type: a file chosen under a single format is read as that format.
    if (ImportScanFile(c.fileName, c.filterIndex) == 0)
        UpdateMainCaption();
}

void bExportClick()
{
    CTriangleMesh* scan = ::CurrentScan;
    if (scan == nullptr)
        return;
    // Points without faces make no file that a reader takes: said before a name is asked for.
    if (RefuseExportWithoutFaces(*scan))
        return;
    FileChoice c;
    c.save = true;
    c.title = "Export scan";
    c.filter = ExportScanFilter;
    c.filterIndex = 1;
    c.folder = LPJ.ProjectFolder;
    c.fileName = RemoveExtension(LPJ.ScanFileName);
    c.defaultExt = "STL";
    c.overwritePrompt = true;
    if (!UI().ChooseFile(c))
        return;
    UI().DispatchPending();
    // The writer follows the filter, not the typed extension. A scan that would put a coordinate
    // beyond the readers' limit into the file (one placed so far out by an earlier release), or
    // whose faces would all be lost at the file's precision, makes no file that the reader takes:
    // refused before anything is opened or changed. Each writer reports its own failure.
    struct ExportFormat {
        const char* name;
        ExportedCoordinatesFit fits;
        ExportedFaceKept kept;
        int (*write)(const std::string& fileName, const CTriangleMesh* mesh);
    };
    static const ExportFormat formats[] = {
        {"STL", StlCoordinatesFitAsWritten, StlFaceKeptAsWritten, SaveStlBinaryFile},
        {"OBJ", ObjCoordinatesFitAsWritten, ObjFaceKeptAsWritten, SaveObjFile},
        {"PLY", PlyCoordinatesFitAsWritten, PlyFaceKeptAsWritten, SavePlyFile}};
    const ExportFormat* format = c.filterIndex >= 1 && c.filterIndex <= 3 ? &formats[c.filterIndex - 1] : nullptr;
    if (format && RefuseExportThatCannotBeRead(*scan, format->name, format->fits, format->kept))
        return;
    LPJ.ScanFileName = c.fileName;
    if (format)
        format->write(c.fileName, scan);
}

int DecimateMesh(CTriangleMesh* scan, double maxErr, double cosLimit, double borderWeight, double minQuality)
{
    auto decimator = std::make_unique<CDecimate3Mesh>(scan);
    ShowHintText("Preparing Decimate...");
    UI().DispatchPending();
    const int result = decimator->Decimate(maxErr, cosLimit, borderWeight, minQuality);
    decimator.reset(); // compacts the mesh
    return result;
}

void mnuModifyDecimateClick()
{
    TfrmMain* window = frmMain;
    if (window == nullptr || ::CurrentScan == nullptr)
        return;
    double e = RegGet(RegKeys::DecimateMaxErr);
    std::string text = FormatLength(e);
    const std::string prompt = std::string("Max error") + (MetricUnits ? " [mm]" : " [\"]");
    if (!UI().InputText("Max error after decimation", prompt, text))
        return;
    window->BackupScanForUndo();
    ModifyDrawing = 1;
    RequestRedraw();
    const double v = ParseLength(text);
    if (!(v > 0.0) || !std::isfinite(v)) {
        ModifyDrawing = 0;
        RequestRedraw();
        return;
    }
    e = v;
    window->BackupScanForUndo(); // a fresh copy
    window->UpdateMenuState(1);
    View.PickingEnabled = 0;

    CTriangleMesh* scan = ::CurrentScan;
    const double area = scan->MeanTriangleArea();
    const double valence = scan->MeanValence();
    const double maxErr = e * e * 2.0 * (valence - 1.0) * area;
    const double cosLimit = std::cos(30.0 * M_PI / 180.0);
    const double borderWeight = 100.0 * area;
    const double minQuality = 0.08;
    scan->ClearVertexFlags();
    scan->ClearFaceFlags();
    scan->FreeRenderArrays();

    const int r = DecimateMesh(scan, maxErr, cosLimit, borderWeight, minQuality);
    if (r != 0) {
        if (HasUndoBackup()) {
            window->UndoLastModify(); // the scan from before the decimation
            window->MarkProjectChanged();
        } else {
            // The collapses made before ESC stay.
            scan->UpdateDerivedData();
            View.PickingEnabled = 1;
            window->MarkProjectChanged();
            window->UpdateMenuState(0);
        }
        ModifyDrawing = 0;
        RequestRedraw();
        ShowHintText("Decimation aborted");
        window->UpdateMenuState(0);
        return;
    }
    const double percent =
        InitialFaceCount > 0 ? RoundDecimals(double(scan->FaceCount()) / InitialFaceCount * 100.0, 1) : 100.0;
    scan->UpdateDerivedData();
    RegSet(RegKeys::DecimateMaxErr, e);
    View.PickingEnabled = 1;
    window->MarkProjectChanged();
    ModifyDrawing = 0;
    RequestRedraw();
    ShowHintText("Number of triangles in scan is reduced to " + DoubleToText(percent) + "% of initial number");
    window->UpdateMenuState(0);
}

void MirroraroundZ1Click()
{
    TfrmMain* window = frmMain;
    if (window == nullptr || ::CurrentScan == nullptr)
        return;
    window->UpdateMenuState(1);
    // The undo copy once the mirror is certain; a result beyond the coordinate limit is refused
    // with its message and leaves the scan, the undo copy and the project as they were.
    if (::CurrentScan->MirrorAngle([window] { window->BackupScanForUndo(); }))
        window->MarkProjectChanged();
    window->UpdateMenuState(0);
    RequestRedraw();
}

void InstallImportExportCommands(TfrmMain& window)
{
    using C = MainCommand;
    window.SetCommandHandler(C::FileImport, [] { bImportClick(); });
    window.SetCommandHandler(C::FileExport, [] { bExportClick(); });
    window.SetCommandHandler(C::ModifyDecimate, [] { mnuModifyDecimateClick(); });
    window.SetCommandHandler(C::ModifyMirror, [] { MirroraroundZ1Click(); });
    Hooks().ImportScanFile = [](const std::string& name, int type) { return ImportScanFile(name, type); };

    // The recent-file list: read at start-up, cleaned whenever the File menu opens, written back
    // at exit and for a new project; an item opens its project after the save question.
    QMenu* reopen = window.CommandAction(C::FileReopen)->menu();
    AttachReopenMenu(reopen, [w = &window](int index) {
        if (!Hooks().LoadProject || !w->AskSaveChanges())
            return;
        const std::string name = GetRecentFile(index);
        if (!name.empty())
            Hooks().LoadProject(name);
    });
    QObject::connect(window.MenuOf(MainMenu::File), &QMenu::aboutToShow, reopen, [] { UpdateReopenMenu(); });
    window.SetCommandHandler(C::FileReopen, [] {}); // a submenu: its items carry the commands
    Hooks().LoadRecentFiles = [] { LoadRecentFiles(); };
    Hooks().SaveRecentFiles = [] { SaveRecentFiles(); };
}
