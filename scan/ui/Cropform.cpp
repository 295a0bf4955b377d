/*
 * Places a lower and an upper Z plane on the current scan and cuts away what lies outside them.
 * Each showing reads the scan's Z range into m_zmin and m_zmax and sets the planes to its two
 * ends. Sliders and typed heights then move CropMinZ and CropMaxZ, which are globals so that the
 * view can draw them, and every move asks for a redraw. The mesh itself is touched on OK alone,
 * after an undo copy. OK and Cancel both end in done, which runs FormClose.
 */
#include "scan/ui/Cropform.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/DocumentState.h"
#include "appstate/MainWindowServices.h"
#include "core/Units.h"
#include "scan/Cropmesh.h"
#include "scan/ui/DialogEntries.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

bool CropPreview = false;
double CropMinZ = 0.0;
double CropMaxZ = 0.0;

namespace {

// Sliders hold whole numbers, so a height is kept as a share of the Z range in 10000 steps: a scan
// 250 mm high moves in steps of 0.025 mm.
constexpr int TrackMax = 10000;

QString Len(double mm)
{
    return QString::fromStdString(FormatLength(mm));
}

IMainWindowServices* Services()
{
    return MainServices();
}

void Redraw()
{
    if (IMainWindowServices* s = Services()) s->RequestRedraw();
}

} // namespace

TfrmCrop::TfrmCrop(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmCrop");
    setWindowTitle("Crop scan");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    lblText = new QLabel("Crop away scan outside planes", this);
    lblMaxZ = new QLabel(this);
    lblMinZ = new QLabel(this);
    edMaxZ = new QLineEdit(this);
    edMinZ = new QLineEdit(this);
    butUpdateMaxZ = new QPushButton("Update", this);
    butUpdateMinZ = new QPushButton("Update", this);
    tbMaxZ = new QSlider(Qt::Horizontal, this);
    tbMinZ = new QSlider(Qt::Horizontal, this);
    for (QSlider* t : {tbMaxZ, tbMinZ}) {
        t->setRange(0, TrackMax);
        t->setMinimumWidth(200);
    }
    butOK = new QPushButton("OK", this);
    butCancel = new QPushButton("Cancel", this);
    // Push buttons in a QDialog are auto-default, so without this Enter in a height field would
    // press one of them.
    for (QPushButton* b : {butUpdateMaxZ, butUpdateMinZ, butOK, butCancel}) b->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(lblMaxZ, 0, 0);
    grid->addWidget(edMaxZ, 0, 1);
    grid->addWidget(butUpdateMaxZ, 0, 2);
    grid->addWidget(tbMaxZ, 1, 0, 1, 3);
    grid->addWidget(lblMinZ, 2, 0);
    grid->addWidget(edMinZ, 2, 1);
    grid->addWidget(butUpdateMinZ, 2, 2);
    grid->addWidget(tbMinZ, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(butOK);
    buttons->addWidget(butCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblText);
    main->addLayout(grid);
    main->addLayout(buttons);

    connect(tbMinZ, &QSlider::valueChanged, this, [this] { tbMinZChange(); });
    connect(tbMaxZ, &QSlider::valueChanged, this, [this] { tbMaxZChange(); });
    connect(butUpdateMinZ, &QPushButton::clicked, this, [this] { butUpdateMinZClick(); });
    connect(butUpdateMaxZ, &QPushButton::clicked, this, [this] { butUpdateMaxZClick(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
    FormCreate();
}

void TfrmCrop::FormCreate()
{
    CropPreview = false;
}

void TfrmCrop::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Running FormShow then would throw away the heights already set.
    if (!event->spontaneous()) FormShow();
}

void TfrmCrop::FormShow()
{
    IMainWindowServices* services = Services();
    CTriangleMesh* scan = services ? services->CurrentScan() : nullptr;
    // The cylinder box of the scan; its plain box when the cylinder box is not kept (same Z).
    const bool cyl = scan && scan->m_Parm.CylBoxOn == 1;
    // Without a scan both ends are 0, so the range is empty and the sliders cannot move a plane.
    m_zmin = scan ? (cyl ? scan->GetCylBoxMin().z : scan->GetBoxMin().z) : 0.0;
    m_zmax = scan ? (cyl ? scan->GetCylBoxMax().z : scan->GetBoxMax().z) : 0.0;
    CropMinZ = m_zmin;
    CropMaxZ = m_zmax;
    const QString unit = MetricUnits ? QString(" [mm]") : QString(" [\"]");
    lblMinZ->setText("Min Z" + unit);
    lblMaxZ->setText("Max Z" + unit);
    edMinZ->setText(Len(m_zmin));
    edMaxZ->setText(Len(m_zmax));
    {
        // The positions match the heights just set; no change handler needs to run.
        const QSignalBlocker b1(tbMinZ), b2(tbMaxZ);
        tbMinZ->setValue(0);
        tbMaxZ->setValue(TrackMax);
    }
    CropPreview = true;
    Redraw();
}

void TfrmCrop::tbMinZChange()
{
    // With a scan from 10 to 60 mm, position 2500 gives 10 + 50 * 2500 / 10000 = 22.5 mm. The
    // product is a double before the division, so no integer division cuts it.
    CropMinZ = m_zmin + (m_zmax - m_zmin) * tbMinZ->value() / TrackMax;
    edMinZ->setText(Len(CropMinZ));
    Redraw();
}

void TfrmCrop::tbMaxZChange()
{
    CropMaxZ = m_zmin + (m_zmax - m_zmin) * tbMaxZ->value() / TrackMax;
    edMaxZ->setText(Len(CropMaxZ));
    Redraw();
}

// Shared by both Update buttons; z is the global plane height of the caller. A refused entry
// returns before z or the slider is touched. The limit applies to the plane's own end of the range
// only, so the planes may cross; butOKClick puts them in order.
bool TfrmCrop::UpdatePlane(QLineEdit* edit, QSlider* bar, double& z, bool lower)
{
    double v = 0.0;
    if (!ReadLengthEntry(edit, lower ? "Min Z" : "Max Z", v)) return false;
    if (lower && v < m_zmin) v = m_zmin;
    if (!lower && v > m_zmax) v = m_zmax;
    z = v;
    edit->setText(Len(z));
    // A scan without height has one position only.
    const double span = m_zmax - m_zmin;
    int pos = 0;
    if (span > 0.0) {
        const double p = std::trunc((z - m_zmin) / span * TrackMax);
        // The step at or below the height is taken: 22.503 mm in a range of 10 to 60 gives 2500.6
        // and so 2500. The clamp comes before the cast because a double outside the range of int
        // has no defined conversion.
        pos = static_cast<int>(std::clamp(p, 0.0, static_cast<double>(TrackMax)));
    }
    bar->setValue(pos);   // runs the change handler when the position moves
    Redraw();
    return true;
}

bool TfrmCrop::butUpdateMinZClick()
{
    return UpdatePlane(edMinZ, tbMinZ, CropMinZ, true);
}

bool TfrmCrop::butUpdateMaxZClick()
{
    return UpdatePlane(edMaxZ, tbMaxZ, CropMaxZ, false);
}

// Comparing the texts tells an edited field from an untouched one, so a height set by slider is
// not read back from its displayed digits. A refused entry keeps the window open.
void TfrmCrop::butOKClick()
{
    // A height typed but not yet taken over with its Update button counts as well.
    if (edMinZ->text() != Len(CropMinZ) && !butUpdateMinZClick()) return;
    if (edMaxZ->text() != Len(CropMaxZ) && !butUpdateMaxZClick()) return;
    IMainWindowServices* services = Services();
    CTriangleMesh* scan = services ? services->CurrentScan() : nullptr;
    // Neither control is bound by the other, so the lower plane may lie above the upper one; the
    // slab between them is kept either way.
    const double lo = std::min(CropMinZ, CropMaxZ);
    const double hi = std::max(CropMinZ, CropMaxZ);
    // Equal planes enclose nothing and planes at both ends cut nothing. In these cases mesh and
    // undo copy stay as they are, yet the window still closes.
    if (scan && lo != hi && (lo > m_zmin || hi < m_zmax)) {
        // The undo copy has to come before the first cut alters the mesh.
        services->BackupScanForUndo();
        // The two normals point at each other, into the slab between the planes. A plane still at
        // its end of the range is skipped.
        if (lo > m_zmin) CropMeshByPlane(scan, CVec3(0, 0, lo), CVec3(0, 0, 1));
        if (hi < m_zmax) CropMeshByPlane(scan, CVec3(0, 0, hi), CVec3(0, 0, -1));
        scan->DeleteSelected();
        services->UpdateSupports(scan);
    }
    CropPreview = false;
    if (services) {
        services->MarkProjectChanged();
        services->UpdateMenuState(0);
        services->RequestRedraw();
    }
    accept();
}

void TfrmCrop::butCancelClick()
{
    reject();
}

void TfrmCrop::reject()
{
    // Cancel, ESC and the close box: the scan stays as it is.
    CropPreview = false;
    if (IMainWindowServices* s = Services()) {
        s->UpdateMenuState(0);
        s->RequestRedraw();
    }
    QDialog::reject();
}

// QDialog's accept and reject both call done, which is virtual, so this one override makes
// FormClose run for either way out.
void TfrmCrop::done(int result)
{
    QDialog::done(result);
    FormClose();
}

void TfrmCrop::FormClose()
{
    ModifyDrawing = 0;
    if (IMainWindowServices* s = Services()) {
        s->UpdateMenuState(0);
        s->RequestRedraw();
    }
}
