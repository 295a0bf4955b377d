/*
 * Imports a relief file as the current scan and bends it into a ring around Z. The import removes
 * the old scan, reads the chosen file into a separate mesh, hands that over and proposes the
 * diameter at which the ring just closes. Wrapping works out the new positions before it writes
 * the first one, so a refusal costs nothing. Closing looks at two members set by the other steps,
 * the wrapped flag and the pointer to the imported scan, to decide whether the scan stays.
 */
#include "scan/ui/TfrmWrap.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Matrixop.h"
#include "appstate/DocumentState.h"
#include "appstate/MainWindowServices.h"
#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/Units.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"
#include "scan/Scanfile.h"
#include "scan/Stl.h"
#include "scan/ui/DialogEntries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The order of the entries matters: butImportClick uses the 1-based index of the chosen entry to
// pick the reader, and the fifth entry sends it to the file extension instead.
const char* const kFilter =
    "Velmarix Relief scan (*.VQM)|*.VQM|StereoLithography file (*.STL)|*.STL|Wavefront's Object file "
    "format (*.OBJ)|*.OBJ|Stanford Triangle Format(*.PLY)|*.PLY|All supported formats|*.VQM; "
    "*.STL;*.OBJ;*.PLY";

} // namespace

// ---- Pictures --------------------------------------------------------------------------------

TWrapPicture::TWrapPicture(int kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    setMinimumSize(120, 90);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TWrapPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const double w = width(), h = height();
    const QColor relief(160, 160, 160), edge(80, 80, 80), axis(0, 128, 255);
    if (m_kind == 0) {
        // A plate seen from the side with a wavy relief on top; the X arrow below it.
        QPainterPath path;
        const double x0 = w * 0.1, x1 = w * 0.9, base = h * 0.65;
        path.moveTo(x0, base);
        for (int i = 0; i <= 40; ++i) {
            const double t = i / 40.0;
            // The second sine is 0 at both ends, so the wave starts and stops at the plain plate
            // height of 0.15 h. At t = 0.5 the product is -1 and the surface dips to 0.03 h above
            // the base, so it does not cut through the underside.
            path.lineTo(x0 + t * (x1 - x0), base - h * 0.15 - h * 0.12 * std::sin(t * 3.0 * kPi) * std::sin(t * kPi));
        }
        path.lineTo(x1, base);
        path.closeSubpath();
        p.setPen(edge);
        p.setBrush(relief);
        p.drawPath(path);
        p.setPen(QPen(axis, 2));
        p.drawLine(QPointF(x0, h * 0.85), QPointF(x1, h * 0.85));
        p.drawLine(QPointF(x1, h * 0.85), QPointF(x1 - 6, h * 0.85 - 4));
        p.drawLine(QPointF(x1, h * 0.85), QPointF(x1 - 6, h * 0.85 + 4));
        p.drawText(QPointF(x1 - 8, h * 0.97), "X");
    } else {
        // The ring seen along the axis: the wrap cylinder and the relief standing out radially.
        const QPointF c(w / 2, h / 2);
        const double r0 = h * 0.22;
        QPainterPath outer;
        for (int i = 0; i <= 120; ++i) {
            const double a = 2.0 * kPi * i / 120.0;
            // The absolute sine gives six bumps per turn, with r between 0.28 h and 0.36 h. That
            // is always outside the inner circle of 0.22 h, so the ring has no gaps.
            const double r = r0 + h * 0.06 + h * 0.08 * std::fabs(std::sin(3.0 * a));
            // The sine is subtracted because widget y grows downwards.
            const QPointF q(c.x() + r * std::cos(a), c.y() - r * std::sin(a));
            if (i == 0)
                outer.moveTo(q);
            else
                outer.lineTo(q);
        }
        outer.closeSubpath();
        p.setPen(edge);
        p.setBrush(relief);
        p.drawPath(outer);
        // The white disc has to come after the filled outline: painted over it, it turns the solid
        // shape into a ring.
        p.setBrush(Qt::white);
        p.drawEllipse(c, r0, r0);
        p.setPen(QPen(axis, 2));
        p.setBrush(axis);
        p.drawEllipse(c, 3.0, 3.0);
        p.drawText(QPointF(c.x() + 6, c.y() - 4), "Z");
    }
}

// ---- Dialog ----------------------------------------------------------------------------------

TfrmWrap::TfrmWrap(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmWrap");
    setWindowTitle("Wrap Relief onto a Cylinder");
    setWindowFlags(windowFlags() | Qt::Tool);
    setModal(true);

    imgRelief = new TWrapPicture(0, this);
    imgRelief->setObjectName("imgRelief");
    imgCylinder = new TWrapPicture(1, this);
    imgCylinder->setObjectName("imgCylinder");
    lblExplain = new QLabel("X-axis of Relief scan will be wrapped around a cylinder in Z. The Relief height will "
                            "be added to Wrap diameter",
                            this);
    lblExplain->setWordWrap(true);
    lblXlength = new QLabel(this);
    lblXlength->setObjectName("lblXlength");
    lblMinR = new QLabel(this);
    lblMinR->setObjectName("lblMinR");
    lblD = new QLabel("Wrap diameter [mm]", this);
    lblD->setObjectName("lblD");
    edD = new QLineEdit(this);
    edD->setObjectName("edD");
    edD->setMinimumWidth(90);
    lblD->setBuddy(edD);
    butImport = new QPushButton("Import...", this);
    butImport->setObjectName("butImport");
    butWrap = new QPushButton("Wrap", this);
    butWrap->setObjectName("butWrap");
    butClose = new QPushButton("Close", this);
    butClose->setObjectName("butClose");
    butHelp = new QPushButton("Help", this);
    butHelp->setObjectName("butHelp");
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the diameter
    // field would then press one of them.
    for (QPushButton* b : {butImport, butWrap, butClose, butHelp})
        b->setAutoDefault(false);

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(imgRelief);
    pictures->addStretch();
    pictures->addWidget(imgCylinder);
    auto* diameter = new QHBoxLayout;
    diameter->addWidget(lblD);
    diameter->addWidget(edD);
    diameter->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(butImport);
    buttons->addWidget(butWrap);
    buttons->addStretch();
    buttons->addWidget(butClose);
    buttons->addWidget(butHelp);
    auto* main = new QVBoxLayout(this);
    main->addLayout(pictures);
    main->addWidget(lblExplain);
    main->addWidget(lblXlength);
    main->addWidget(lblMinR);
    main->addLayout(diameter);
    main->addLayout(buttons);
    setMinimumWidth(380);

    connect(butImport, &QPushButton::clicked, this, [this] { butImportClick(); });
    connect(butWrap, &QPushButton::clicked, this, [this] { butWrapClick(); });
    connect(butClose, &QPushButton::clicked, this, [this] { butCloseClick(); });
    connect(butHelp, &QPushButton::clicked, this, [this] { butHelpClick(); });
}

void TfrmWrap::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Puts the dialog back to the state before an import. Forgetting the pointer frees nothing; it
// means that a scan already loaded when the dialog opens is not taken for an imported one by
// butCloseClick.
void TfrmWrap::FormShow()
{
    ScanWrapped = false;
    m_imported = nullptr;
    butWrap->setEnabled(false);
    edD->setEnabled(false);
    lblD->setEnabled(false);
    lblXlength->setVisible(false);
    lblMinR->setVisible(false);
}

void TfrmWrap::butImportClick()
{
    IMainWindowServices* services = MainServices();
    if (!services)
        return;
    FileChoice choice;
    choice.save = false;
    choice.title = "Import scan to Wrap around a cylinder";
    choice.filter = kFilter;
    choice.filterIndex = 5;
    choice.folder.clear();
    choice.fileName.clear();
    // Cancelling the file choice leaves here, before the current scan and the undo copy are
    // touched.
    if (!UI().ChooseFile(choice))
        return;
    const std::string name = choice.fileName;

    // The import replaces the scan at once and is not undoable.
    ScanWrapped = false;
    // The pointer is cleared together with the scan, so it does not outlive the mesh it names if
    // the import fails further down.
    m_imported = nullptr;
    services->ReplaceCurrentScan(nullptr);
    services->MarkProjectChanged();
    services->DropUndoBackup();
    services->RequestRedraw();
    butWrap->setEnabled(false);
    edD->setEnabled(false);
    lblD->setEnabled(false);
    lblXlength->setVisible(false);
    lblMinR->setVisible(false);

    SetReliefImportOptions(ImportOptions);

    int kind = choice.filterIndex;
    // A format picked in the filter decides the reader whatever the file is called. With any other
    // index the extension decides: "ring.PLY" matches at i = 3 and gives kind 4, the number used
    // in the switch below.
    if (kind < 1 || kind > 4) {
        static const char* const exts[] = {"VQM", "STL", "OBJ", "PLY"};
        kind = 0;
        for (int i = 0; i < 4; ++i)
            if (HasExtension(name, exts[i]))
                kind = i + 1;
        if (kind == 0) {
            ErrorMessage("File type not supported");
            return;
        }
    }

    // Read into a mesh of its own; it becomes the current scan only when it was read whole.
    auto mesh = std::make_unique<CTriangleMesh>();
    // Zero means success, so the starting value counts as a failure until a reader has run.
    int result = 1;
    switch (kind) {
    case 1: result = LoadReliefScan(*mesh, name); break;
    case 2: result = LoadSTLFile(mesh.get(), name); break;
    case 3: result = LoadObjFile(name, mesh.get()); break;
    case 4: result = LoadPlyFile(name, mesh.get()); break;
    }
    mesh->m_FileName = std::filesystem::path(name).filename().string();
    InitialFaceCount = mesh->FaceCount();
    // The unique_ptr deletes the partly read mesh here. The old scan is already gone, and the Wrap
    // controls stay disabled.
    if (result != 0)
        return; // reported by the reader; no scan remains

    // From here the main window holds the mesh; m_imported only remembers which one it was.
    CTriangleMesh* scan = mesh.release();
    services->ReplaceCurrentScan(scan);
    m_imported = scan;

    const CVec3 lo = scan->GetBoxMin(), hi = scan->GetBoxMax();
    const double L = hi.x - lo.x;
    // The X length is taken as the circumference, so R = L / (2 pi). A relief 314.16 long gives R
    // = 50 and a proposed diameter of 100. A larger diameter leaves the ring open, and a smaller
    // one makes its ends overlap.
    const double R = L * 0.5 / kPi;
    const QString u = MetricUnits ? " mm" : " \"";
    lblXlength->setText("X length of Relief scan is " + QString::fromStdString(FormatLength(L)) + u);
    lblMinR->setText("Closed cylinder diameter " + QString::fromStdString(FormatLength(2.0 * R)) + u);
    lblD->setText(MetricUnits ? "Wrap diameter [mm]" : "Wrap diameter [\"]");
    edD->setText(QString::fromStdString(FormatLength(2.0 * R)));
    lblXlength->setVisible(true);
    lblMinR->setVisible(true);
    butWrap->setEnabled(true);
    edD->setEnabled(true);
    lblD->setEnabled(true);
}

TfrmWrap::WrapResult TfrmWrap::WrapAroundCylinder(CTriangleMesh& mesh, double r0)
{
    // Zero has to be refused before the division by r0 below; the finite test also stops NaN,
    // which would pass the comparison.
    if (!std::isfinite(r0) || r0 <= 0.0)
        return WrapResult::BadRadius;
    const int n = mesh.VertexCount();
    // A mesh without vertices counts as wrapped, with nothing changed.
    if (n == 0)
        return WrapResult::Wrapped;
    // The corner is read once, before any vertex moves, so that all points are measured from the
    // same origin.
    const CVec3 lo = mesh.GetBoxMin();
    // Every new position first, so a failure leaves the mesh as it was.
    std::vector<CVec3> moved(static_cast<size_t>(n));
    StartProgress("Wrapping scan...", n);
    // Adding 1 keeps the step above zero for meshes with fewer than 50 vertices.
    const int every = n / 50 + 1;
    for (int i = 0; i < n; ++i) {
        StepProgressEvery(i, every); // the wrap runs to its end whatever keys are pressed
        const CVec3 p = mesh.TransformPoint(mesh.GetVertexPos(i));
        // The lowest point of the relief lands exactly on the cylinder of radius r0, and higher
        // ones stand out by their height.
        const double r = p.z + r0 - lo.z;
        const double a = (p.x - lo.x) / r0;
        // With r0 = 10, a point 15.708 along X, 2 above the lowest and at y = 4 gives r = 12 and a
        // = 1.5708, so it goes to about (0, 12, 4).
        const CVec3 q(r * std::cos(a), r * std::sin(a), p.y);
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) {
            // The early return has to close the progress display too.
            EndProgress();
            return WrapResult::BadRadius;
        }
        moved[static_cast<size_t>(i)] = q;
    }
    EndProgress();
    // A large diameter or a tall relief puts the ring out of the readers' reach.
    double identity[16];
    MatIdentity(identity);
    // The new positions are already placed ones, so they are checked with the identity and not
    // with the mesh's present matrix.
    if (!mesh.CheckEditWithinLimit(identity, moved.data()))
        return WrapResult::BeyondLimit;
    for (int i = 0; i < n; ++i)
        mesh.SetVertexPos(i, moved[static_cast<size_t>(i)]);
    // The positions are placed ones now.
    mesh.ResetMatrix();
    // The derived data are rebuilt last, once positions and matrix both have their final values.
    mesh.EnableCylinderBox();
    mesh.UpdateDerivedData();
    return WrapResult::Wrapped;
}

void TfrmWrap::butWrapClick()
{
    IMainWindowServices* services = MainServices();
    CTriangleMesh* scan = services ? services->CurrentScan() : nullptr;
    if (!scan)
        return;
    const std::string text = edD->text().toStdString();
    double entered = 0.0;
    // ReadEntryNumber only decides whether the text is a number; the length itself comes from
    // ParseLength. Anything else becomes 0 and ends as BadRadius.
    const double diameter = ReadEntryNumber(text, entered) ? ParseLength(text) : 0.0;
    const WrapResult result = diameter > 0.0 && std::isfinite(diameter) ? WrapAroundCylinder(*scan, diameter * 0.5)
                                                                         : WrapResult::BadRadius;
    if (result != WrapResult::Wrapped) {
        // BeyondLimit gets no message here because it has already been shown during the check.
        if (result == WrapResult::BadRadius)
            ErrorMessage("\"%s\" is not a valid wrap diameter.\n\nPlease enter a diameter greater than 0.",
                         text.c_str());
        // The entry is selected so that the next number typed replaces it.
        edD->setFocus();
        edD->selectAll();
        return;
    }
    ScanWrapped = true;
    services->MarkProjectChanged();
    services->UpdateSupports(scan);
    // The ring lies around the Z axis, usually far from where the flat relief was, so the view is
    // fitted again.
    services->ZoomToBox(scan->GetBoxMin(), scan->GetBoxMax());
    services->RequestRedraw();
}

void TfrmWrap::butCloseClick()
{
    IMainWindowServices* services = MainServices();
    // A scan imported here but never wrapped is no relief on a cylinder: it goes. A scan the
    // dialog did not import is left alone.
    if (services && !ScanWrapped && m_imported && services->CurrentScan() == m_imported)
        services->ReplaceCurrentScan(nullptr);
    m_imported = nullptr;
    // The base class is called by name because the dialog's own reject() leads back here and would
    // recurse without end.
    QDialog::reject();
}

void TfrmWrap::reject() { butCloseClick(); }

void TfrmWrap::butHelpClick()
{
    const std::string folder = ProgramFolder() + "Html Files";
    OpenHelpFile("Wrap.htm", folder.c_str());
}
