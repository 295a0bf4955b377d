/*
 * Moves, rotates, scales and centres the current scan from a tabbed tool window that stays open
 * between edits. An Apply or axis button reads the fields it needs and hands an edit to Change,
 * which fetches the scan, runs the edit and, unless it is refused, updates the supports, marks the
 * project and redraws. FormShow fills the fields from the settings, and the sizes from the scan's
 * box. An event filter on the window and its children turns Ctrl+A into a zoom on the scan.
 * Closing ends in done, which runs FormClose.
 */
#include "scan/ui/TfrmMoveRotate.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/Camera.h"
#include "appstate/DocumentState.h"
#include "appstate/MainWindowServices.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "scan/Principalaxis.h"
#include "scan/ui/DialogEntries.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char* const AxisName[3] = {"X", "Y", "Z"};

QString UnitText()
{
    return MetricUnits ? QString(" [mm]") : QString(" [\"]");
}

// For plain factors, which have no unit: unlike Len, nothing is converted to display units.
QString Num(double v)
{
    return QString::fromStdString(DoubleToText(v));
}

QString Len(double mm)
{
    return QString::fromStdString(FormatLength(mm));
}

// Degrees in the number form of a millimetre length, whatever the display units.
QString Degrees(double d)
{
    return QString::fromStdString(DoubleToText(RoundDecimals(d, 2)));
}

// A cylinder standing on Z with its top and bottom ends marked.
class TCylinderPicture : public QWidget {
public:
    explicit TCylinderPicture(QWidget* parent) : QWidget(parent) { setMinimumSize(90, 130); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int w = width(), h = height();
        const QRectF top(10, 8, w - 20, 20), bottom(10, h - 28, w - 20, 20);
        p.setBrush(QColor(200, 200, 210));
        p.setPen(Qt::NoPen);
        // Body and lower ellipse are filled without an outline, so that no edge shows where they
        // overlap. The top then covers the upper end of the body, and the visible edges are drawn
        // last.
        p.drawRect(QRectF(10, 18, w - 20, h - 36));
        p.drawEllipse(bottom);
        p.setPen(Qt::black);
        p.setBrush(QColor(230, 230, 240));
        p.drawEllipse(top);
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Start 180 and span 180 therefore give the lower half of the ellipse, the front rim of
        // the cylinder.
        p.drawArc(bottom, 180 * 16, 180 * 16);
        p.drawLine(QPointF(10, 18), QPointF(10, h - 18));
        p.drawLine(QPointF(w - 10, 18), QPointF(w - 10, h - 18));
    }
};

// The three world axes as arrows.
class TAxesPicture : public QWidget {
public:
    explicit TAxesPicture(QWidget* parent) : QWidget(parent) { setMinimumSize(90, 90); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF o(30, height() - 25);
        // Offsets from the origin in pixels. Screen y grows downwards, so the negative y of the Z
        // arrow points up: at the minimum height of 90 the origin lies at y 65 and the tip of Z at
        // y 10.
        const struct { QPointF d; QColor c; const char* t; } axes[3] = {
            {QPointF(50, 0), Qt::red, "X"}, {QPointF(28, -28), Qt::darkGreen, "Y"}, {QPointF(0, -55), Qt::blue, "Z"}};
        for (const auto& a : axes) {
            p.setPen(QPen(a.c, 2));
            p.drawLine(o, o + a.d);
            p.drawText(o + a.d + QPointF(3, -3), a.t);
        }
    }
};

} // namespace

TfrmMoveRotate::TfrmMoveRotate(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmMoveRotate");
    setWindowTitle("Move, Rotate & Scale");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);

    pgcPages = new QTabWidget(this);
    // Every page title shows whole: the tab bar asks for its full width, which the window keeps.
    pgcPages->setElideMode(Qt::ElideNone);
    pgcPages->setUsesScrollButtons(false);

    // "Zero in Z"
    {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        rbTop = new QRadioButton("Top", page);
        rbBottom = new QRadioButton("Bottom", page);
        butMoveOrigin = new QPushButton("Apply", page);
        butMoveOrigin2 = new QPushButton("Apply", page);
        grid->addWidget(rbTop, 0, 0);
        grid->addWidget(butMoveOrigin, 0, 2);
        grid->addWidget(new TCylinderPicture(page), 1, 0, 1, 2);
        grid->addWidget(rbBottom, 2, 0);
        grid->addWidget(butMoveOrigin2, 2, 2);
        // Both Apply buttons run the same handler, which goes by the selected radio button and not
        // by the button pressed.
        connect(butMoveOrigin, &QPushButton::clicked, this, [this] { butMoveOriginClick(); });
        connect(butMoveOrigin2, &QPushButton::clicked, this, [this] { butMoveOriginClick(); });
        pgcPages->addTab(page, "Zero in Z");
    }
    // "Move"
    {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        // Addresses of the member pointers, so that one loop can create the three rows and still
        // fill the named members that the rest of the class uses.
        QLabel** labels[3] = {&lblMoveX, &lblMoveY, &lblMoveZ};
        QLineEdit** edits[3] = {&edX, &edY, &edZ};
        QPushButton** buttons[3] = {&butMoveX, &butMoveY, &butMoveZ};
        for (int a = 0; a < 3; ++a) {
            *labels[a] = new QLabel(page);
            *edits[a] = new QLineEdit(page);
            *buttons[a] = new QPushButton(AxisName[a], page);
            (*buttons[a])->setMaximumWidth(30);
            grid->addWidget(*labels[a], a, 0);
            grid->addWidget(*edits[a], a, 1);
            grid->addWidget(*buttons[a], a, 2);
            // The axis is captured by value, because the loop variable is gone by the time of the
            // click.
            connect(*buttons[a], &QPushButton::clicked, this, [this, a] { MoveAxis(a); });
        }
        butMoveRelative = new QPushButton("Apply", page);
        grid->addWidget(butMoveRelative, 3, 1);
        connect(butMoveRelative, &QPushButton::clicked, this, [this] { butMoveRelativeClick(); });
        pgcPages->addTab(page, "Move");
    }
    // "Rotate"
    {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        QLineEdit** edits[3] = {&edRotX, &edRotY, &edRotZ};
        QPushButton** buttons[3] = {&butRotX, &butRotY, &butRotZ};
        for (int a = 0; a < 3; ++a) {
            grid->addWidget(new QLabel(QString("Rotate around %1 [deg]").arg(AxisName[a]), page), a, 0);
            *edits[a] = new QLineEdit(page);
            *buttons[a] = new QPushButton(AxisName[a], page);
            (*buttons[a])->setMaximumWidth(30);
            grid->addWidget(*edits[a], a, 1);
            grid->addWidget(*buttons[a], a, 2);
            connect(*buttons[a], &QPushButton::clicked, this, [this, a] { RotateAxis(a); });
        }
        grid->addWidget(new TAxesPicture(page), 0, 3, 3, 1);
        butRotate = new QPushButton("Apply", page);
        grid->addWidget(butRotate, 3, 1);
        connect(butRotate, &QPushButton::clicked, this, [this] { butRotateClick(); });
        pgcPages->addTab(page, "Rotate");
    }
    // "Scale"
    {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        QLineEdit** edits[3] = {&edScaleX, &edScaleY, &edScaleZ};
        for (int a = 0; a < 3; ++a) {
            grid->addWidget(new QLabel(QString("Scale in %1").arg(AxisName[a]), page), a, 0);
            *edits[a] = new QLineEdit(page);
            grid->addWidget(*edits[a], a, 1);
        }
        // textEdited is not emitted by setText, so copying a factor into the other two fields
        // cannot start another round of copying.
        connect(edScaleX, &QLineEdit::textEdited, this, [this] { edScaleXChange(); });
        connect(edScaleY, &QLineEdit::textEdited, this, [this] { edScaleYChange(); });
        connect(edScaleZ, &QLineEdit::textEdited, this, [this] { edScaleZChange(); });
        cbScaleSame = new QCheckBox("Keep scale", page);
        grid->addWidget(cbScaleSame, 3, 1);
        // clicked, unlike toggled, is not emitted by setChecked, so FormShow can restore the tick
        // without overwriting the stored Y and Z factors. The size page relies on the same.
        connect(cbScaleSame, &QCheckBox::clicked, this, [this] { cbScaleSameClick(); });
        butScale = new QPushButton("Apply", page);
        grid->addWidget(butScale, 4, 1);
        connect(butScale, &QPushButton::clicked, this, [this] { butScaleClick(); });
        pgcPages->addTab(page, "Scale");
    }
    // "Size"
    {
        auto* page = new QWidget;
        auto* grid = new QGridLayout(page);
        QLabel** labels[3] = {&lblSizeX, &lblSizeY, &lblSizeZ};
        QLineEdit** edits[3] = {&edSizeX, &edSizeY, &edSizeZ};
        for (int a = 0; a < 3; ++a) {
            *labels[a] = new QLabel(page);
            *edits[a] = new QLineEdit(page);
            grid->addWidget(*labels[a], a, 0);
            grid->addWidget(*edits[a], a, 1);
        }
        // Only what the user types rescales the other sizes, never what the program writes.
        connect(edSizeX, &QLineEdit::textEdited, this, [this] { edSizeXChange(); });
        connect(edSizeY, &QLineEdit::textEdited, this, [this] { edSizeYChange(); });
        connect(edSizeZ, &QLineEdit::textEdited, this, [this] { edSizeZChange(); });
        cbSizeSame = new QCheckBox("Keep scale", page);
        grid->addWidget(cbSizeSame, 3, 1);
        connect(cbSizeSame, &QCheckBox::clicked, this, [this] { cbSizeSameClick(); });
        butSize = new QPushButton("Apply", page);
        grid->addWidget(butSize, 4, 1);
        connect(butSize, &QPushButton::clicked, this, [this] { butSizeClick(); });
        pgcPages->addTab(page, "Size");
    }
    // "Center in XY"
    {
        auto* page = new QWidget;
        auto* box = new QVBoxLayout(page);
        box->addWidget(new QLabel("Move scan to center of Gravity in XY", page));
        box->addWidget(new TAxesPicture(page));
        butPrincipal = new QPushButton("Apply", page);
        box->addWidget(butPrincipal);
        connect(butPrincipal, &QPushButton::clicked, this, [this] { butPrincipalClick(); });
        pgcPages->addTab(page, "Center in XY");
    }

    lblHint = new QLabel("Hint: Press Ctrl-A to Zoom All", this);
    butClose = new QPushButton("Close", this);
    butClose->setAutoDefault(false);
    connect(butClose, &QPushButton::clicked, this, [this] { butCloseClick(); });
    // Enter in an edit must not press a button of another page.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

    auto* main = new QVBoxLayout(this);
    main->addWidget(pgcPages);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblHint);
    bottom->addStretch();
    bottom->addWidget(butClose);
    main->addLayout(bottom);

    // Ctrl+A, wherever the focus is in this window (see eventFilter).
    installEventFilter(this);
    // Keys go to the focused widget, which may consume them, so a filter on the window alone would
    // miss some. This has to stay at the end of the constructor: findChildren returns the widgets
    // that exist now, and one created later would need a filter of its own.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

namespace {

bool IsZoomAllKey(const QKeyEvent* key)
{
    // Just these four modifiers count, so a keypad flag does not spoil the match, while
    // Ctrl+Shift+A is not taken.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return key->key() == Qt::Key_A && mods == Qt::ControlModifier;
}

} // namespace

bool TfrmMoveRotate::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The type is tested before the cast, since this filter sees events of every kind and these
    // two types are known to be QKeyEvent objects.
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && IsZoomAllKey(static_cast<QKeyEvent*>(event))) {
        // The override claims the key for this window, so no shortcut (a number field's select
        // all, the main window's own Ctrl+A) takes it; the press that follows zooms.
        event->accept();
        if (type == QEvent::KeyPress)
            ZoomAllClick();
        // Returning true ends the event here, so the watched widget does not handle the key a
        // second time.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmMoveRotate::ZoomAllClick()
{
    IMainWindowServices* services = MainServices();
    CVec3 lo, hi;
    if (!services || !ZoomAllBox(services->CurrentScan(), lo, hi))
        return;
    services->ZoomToBox(lo, hi);
    services->RequestRedraw();
}

void TfrmMoveRotate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window arrives as a spontaneous show; filling the fields again then
    // would overwrite what was typed.
    if (!event->spontaneous()) FormShow();
}

// Axis 0, 1 and 2 are X, Y and Z, matching the index used on CVec3. Any other value falls through
// to the Z field, here and in the two methods below.
QLineEdit* TfrmMoveRotate::MoveEdit(int axis) const
{
    return axis == 0 ? edX : (axis == 1 ? edY : edZ);
}
QLineEdit* TfrmMoveRotate::RotEdit(int axis) const
{
    return axis == 0 ? edRotX : (axis == 1 ? edRotY : edRotZ);
}
QLineEdit* TfrmMoveRotate::SizeEdit(int axis) const
{
    return axis == 0 ? edSizeX : (axis == 1 ? edSizeY : edSizeZ);
}

// Measures the plain box. Without a scan the size is zero on each axis, which RescaleSizes and
// FormShow can use without a null check of their own.
CVec3 TfrmMoveRotate::ScanSize(const CTriangleMesh* scan)
{
    if (!scan) return CVec3(0, 0, 0);
    return scan->GetBoxMax() - scan->GetBoxMin();
}

void TfrmMoveRotate::FormShow()
{
    using namespace RegKeys;
    rbTop->setChecked(RegGet(OriginTop));
    rbBottom->setChecked(RegGet(OriginBottom));
    const QString unit = UnitText();
    lblMoveX->setText("Move in X" + unit);
    lblMoveY->setText("Move in Y" + unit);
    lblMoveZ->setText("Move in Z" + unit);
    // Distances are stored in millimetres and converted for display, so a stored move keeps its
    // length when the display units change.
    edX->setText(Len(RegGet(MoveX)));
    edY->setText(Len(RegGet(MoveY)));
    edZ->setText(Len(RegGet(MoveZ)));
    edRotX->setText(Degrees(RegGet(RotateX)));
    edRotY->setText(Degrees(RegGet(RotateY)));
    edRotZ->setText(Degrees(RegGet(RotateZ)));
    edScaleX->setText(Num(RegGet(ScaleX)));
    edScaleY->setText(Num(RegGet(ScaleY)));
    edScaleZ->setText(Num(RegGet(ScaleZ)));
    cbScaleSame->setChecked(RegGet(ScaleSame));
    lblSizeX->setText("Size in X" + unit);
    lblSizeY->setText("Size in Y" + unit);
    lblSizeZ->setText("Size in Z" + unit);
    IMainWindowServices* services = MainServices();
    const CVec3 S = ScanSize(services ? services->CurrentScan() : nullptr);
    // Sizes are not remembered in the settings, as they belong to the scan; without one the fields
    // show zero.
    edSizeX->setText(Len(S.x));
    edSizeY->setText(Len(S.y));
    edSizeZ->setText(Len(S.z));
    cbSizeSame->setChecked(RegGet(SizeSame));
}

// The common frame of the edits. op receives the scan and a hook that takes the undo copy, and
// returns false when the edit was refused. It runs before Change returns, so the callers' lambdas
// may hold references to their local variables. Without services or a scan nothing happens.
template <class Op> void TfrmMoveRotate::Change(Op op)
{
    IMainWindowServices* services = MainServices();
    if (!services) return;
    CTriangleMesh* scan = services->CurrentScan();
    if (!scan) return;
    // The edit takes the undo copy once it is certain. A result beyond the coordinate limit is
    // refused with its message, and the scan, the undo copy and the project stay as they were.
    if (!op(scan, [services] { services->BackupScanForUndo(); })) return;
    services->UpdateSupports(scan);
    services->MarkProjectChanged();
    services->RequestRedraw();
}

void TfrmMoveRotate::butMoveOriginClick()
{
    Change([this](CTriangleMesh* scan, const MeshChangeHook& backup) {
        // Stored inside the edit, so only when there is a scan. The move, rotate and scale pages
        // store their entries before they call Change, with or without one.
        RegSet(RegKeys::OriginTop, rbTop->isChecked());
        RegSet(RegKeys::OriginBottom, rbBottom->isChecked());
        // The cylinder box, or the plain box when the scan keeps none (their Z is the same).
        const bool cyl = scan->m_Parm.CylBoxOn == 1;
        const double z = rbTop->isChecked() ? (cyl ? scan->GetCylBoxMax().z : scan->GetBoxMax().z)
                                            : (cyl ? scan->GetCylBoxMin().z : scan->GetBoxMin().z);
        // Shifting by -z brings the chosen end to Z = 0: a top at 120 mm gives a shift of -120 and
        // the scan hangs below zero, a bottom at -15 mm gives +15 and it stands on zero.
        return scan->Translate(CVec3(0, 0, -z), backup);
    });
}

void TfrmMoveRotate::butMoveRelativeClick()
{
    CVec3 v;
    // All three entries must be accepted before anything is stored or moved. The || stops at the
    // first refusal, so the user gets one message at a time.
    if (!ReadLengthEntry(edX, "Move in X", v.x) || !ReadLengthEntry(edY, "Move in Y", v.y) ||
        !ReadLengthEntry(edZ, "Move in Z", v.z))
        return;
    RegSet(RegKeys::MoveX, v.x);
    RegSet(RegKeys::MoveY, v.y);
    RegSet(RegKeys::MoveZ, v.z);
    Change([&](CTriangleMesh* scan, const MeshChangeHook& backup) { return scan->Translate(v, backup); });
}

// Moves along one axis. The other two fields are not read, so a bad entry there does not hinder
// it, and their stored values stay.
void TfrmMoveRotate::MoveAxis(int axis)
{
    static const RegFloatKey keys[3] = {RegKeys::MoveX, RegKeys::MoveY, RegKeys::MoveZ};
    static const char* const names[3] = {"Move in X", "Move in Y", "Move in Z"};
    double d = 0.0;
    if (!ReadLengthEntry(MoveEdit(axis), names[axis], d)) return;
    RegSet(keys[axis], d);
    // The other components stay 0: 5 mm on axis 1 gives the vector (0, 5, 0).
    CVec3 v(0, 0, 0);
    v[axis] = d;
    Change([&](CTriangleMesh* scan, const MeshChangeHook& backup) { return scan->Translate(v, backup); });
}

void TfrmMoveRotate::butRotateClick()
{
    CVec3 a;
    // Angles go through ReadEntry and not ReadLengthEntry, as a conversion from inches would
    // falsify degrees.
    if (!ReadEntry(edRotX, "Rotate around X", a.x) || !ReadEntry(edRotY, "Rotate around Y", a.y) ||
        !ReadEntry(edRotZ, "Rotate around Z", a.z))
        return;
    RegSet(RegKeys::RotateX, a.x);
    RegSet(RegKeys::RotateY, a.y);
    RegSet(RegKeys::RotateZ, a.z);
    Change([&](CTriangleMesh* scan, const MeshChangeHook& backup) { return scan->Rotate(a, backup); });
}

// Turns around one axis with the other two angles at 0, whatever their fields show.
void TfrmMoveRotate::RotateAxis(int axis)
{
    static const RegFloatKey keys[3] = {RegKeys::RotateX, RegKeys::RotateY, RegKeys::RotateZ};
    static const char* const names[3] = {"Rotate around X", "Rotate around Y", "Rotate around Z"};
    double d = 0.0;
    if (!ReadEntry(RotEdit(axis), names[axis], d)) return;
    RegSet(keys[axis], d);
    CVec3 a(0, 0, 0);
    a[axis] = d;
    Change([&](CTriangleMesh* scan, const MeshChangeHook& backup) { return scan->Rotate(a, backup); });
}

void TfrmMoveRotate::butScaleClick()
{
    CVec3 f;
    if (!ReadEntry(edScaleX, "Scale in X", f.x)) return;
    // With the tick set the Y and Z fields are not read at all, so their text cannot cause a
    // refusal.
    if (cbScaleSame->isChecked()) {
        f.y = f.z = f.x;
    } else if (!ReadEntry(edScaleY, "Scale in Y", f.y) || !ReadEntry(edScaleZ, "Scale in Z", f.z)) {
        return;
    }
    // Zero would flatten the scan and a negative factor would mirror it, so either is replaced by
    // 1, which leaves that axis alone. Entries of 1.2, 0 and -1 become 1.2, 1 and 1, and the
    // fields are rewritten to show the factors in use.
    for (int a = 0; a < 3; ++a)
        if (!(f[a] > 0.0)) f[a] = 1.0;
    edScaleX->setText(Num(f.x));
    edScaleY->setText(Num(f.y));
    edScaleZ->setText(Num(f.z));
    RegSet(RegKeys::ScaleX, f.x);
    RegSet(RegKeys::ScaleY, f.y);
    RegSet(RegKeys::ScaleZ, f.z);
    RegSet(RegKeys::ScaleSame, cbScaleSame->isChecked());
    Change([&](CTriangleMesh* scan, const MeshChangeHook& backup) {
        // The centre of the box is the fixed point, so the scan grows evenly to both sides: with
        // factor 1.2 an X range of 0 to 100 becomes -10 to 110.
        const CVec3 centre = (scan->GetBoxMin() + scan->GetBoxMax()) * 0.5;
        return scan->Scale(centre, f, backup);
    });
}

// Copies the text as typed, without parsing it, so a half-finished entry such as "1." is mirrored
// as well; it is checked on Apply. The field being typed in is left out because setText would move
// its cursor.
void TfrmMoveRotate::CopyScaleText(QLineEdit* from)
{
    if (!cbScaleSame->isChecked()) return;
    for (QLineEdit* e : {edScaleX, edScaleY, edScaleZ})
        if (e != from) e->setText(from->text());
}

// Setting the tick spreads the X factor to Y and Z. Clearing it changes nothing, as CopyScaleText
// returns at once without the tick.
void TfrmMoveRotate::cbScaleSameClick()
{
    CopyScaleText(edScaleX);
}
void TfrmMoveRotate::edScaleXChange()
{
    CopyScaleText(edScaleX);
}
void TfrmMoveRotate::edScaleYChange()
{
    CopyScaleText(edScaleY);
}
void TfrmMoveRotate::edScaleZChange()
{
    CopyScaleText(edScaleZ);
}

// Turns the wanted sizes into one factor per axis. With a scan of 100 x 50 x 200 mm, the tick set
// and 150 in X, r is 1.5, the sizes become 150, 75 and 300, and each factor is 1.5. Without the
// tick each axis gets its own ratio.
void TfrmMoveRotate::butSizeClick()
{
    IMainWindowServices* services = MainServices();
    CTriangleMesh* scan = services ? services->CurrentScan() : nullptr;
    if (!scan) return;
    const CVec3 S = ScanSize(scan);
    CVec3 s;
    static const char* const names[3] = {"Size in X", "Size in Y", "Size in Z"};
    const bool keep = cbSizeSame->isChecked();
    for (int a = 0; a < 3; ++a) {
        // When the scan is flat in X the other fields are read in spite of the tick, because the
        // ratio must then come from Y or Z.
        if (keep && a > 0 && S.x > 0.0) break;   // y and z follow x
        if (!ReadLengthEntry(SizeEdit(a), names[a], s[a])) return;
    }
    if (keep) {
        // The ratio of the first axis that has an extent (x, unless the scan is flat in x).
        double r = 1.0;
        for (int a = 0; a < 3; ++a)
            if (S[a] > 0.0) {
                r = s[a] / S[a];
                break;
            }
        // A leading size of zero or less makes r zero or less, so no size stays positive; the loop
        // below then restores the present sizes, and the scan keeps its shape.
        for (int a = 0; a < 3; ++a) s[a] = S[a] * r;
    }
    CVec3 f(1, 1, 1);
    for (int a = 0; a < 3; ++a) {
        // A size of zero or less means no change: 0 typed for a 50 mm axis becomes 50 again, with
        // factor 1.
        if (!(s[a] > 0.0)) s[a] = S[a];
        // An axis without extent cannot be sized: it keeps the factor 1.
        if (S[a] > 0.0) f[a] = s[a] / S[a];
        else s[a] = S[a];
        SizeEdit(a)->setText(Len(s[a]));
    }
    // Only the tick is remembered; the sizes are measured again from the scan.
    RegSet(RegKeys::SizeSame, keep);
    Change([&](CTriangleMesh* m, const MeshChangeHook& backup) {
        const CVec3 centre = (m->GetBoxMin() + m->GetBoxMax()) * 0.5;
        return m->Scale(centre, f, backup);
    });
}

// Keeps the other two size fields in proportion while one is being typed, without touching the
// mesh. This also carries Y and Z entries to Apply: with the tick set and an extent in X,
// butSizeClick reads only the X field, so a size typed in Y or Z takes effect through the X text
// written here.
void TfrmMoveRotate::RescaleSizes(int axis)
{
    if (!cbSizeSame->isChecked()) return;
    IMainWindowServices* services = MainServices();
    const CVec3 S = ScanSize(services ? services->CurrentScan() : nullptr);
    double v = 0.0;
    // The silent ReadEntryNumber is used because text is often incomplete during typing, and
    // ReadEntry would show a message at each such keystroke. An axis without extent gives no ratio
    // and would mean a division by zero.
    if (!(S[axis] > 0.0) || !ReadEntryNumber(SizeEdit(axis)->text().toStdString(), v)) return;
    // With a scan of 100 x 50 x 200 mm, typing 75 in Y gives r = 1.5 and puts 150 in X and 300 in
    // Z.
    const double r = ToMillimetres(v) / S[axis];
    for (int a = 0; a < 3; ++a)
        if (a != axis) SizeEdit(a)->setText(Len(S[a] * r));
}

// X leads when the tick is set; clearing it leaves the three texts as they are.
void TfrmMoveRotate::cbSizeSameClick()
{
    RescaleSizes(0);
}
void TfrmMoveRotate::edSizeXChange()
{
    RescaleSizes(0);
}
void TfrmMoveRotate::edSizeYChange()
{
    RescaleSizes(1);
}
void TfrmMoveRotate::edSizeZChange()
{
    RescaleSizes(2);
}

// CenterOnPrincipalAxis returns a code, of which 2 is the refusal; the comparison turns it into
// the true or false that Change expects.
void TfrmMoveRotate::butPrincipalClick()
{
    // A scan that cannot be centred (no area) still counts as changed; only a refusal does not.
    Change([](CTriangleMesh* scan, const MeshChangeHook& backup) { return CenterOnPrincipalAxis(scan, backup) != 2; });
}

void TfrmMoveRotate::butCloseClick()
{
    if (IMainWindowServices* services = MainServices()) services->MarkProjectChanged();
    // QDialog answers the close event with reject, which calls done, so FormClose runs on this
    // path as well.
    close();
}

// The Close button, ESC and the close box all pass through here. The base class hides the window
// first, then FormClose resets the main window.
void TfrmMoveRotate::done(int result)
{
    QDialog::done(result);
    FormClose();
}

// Nothing is taken back on closing: each edit was applied by its own button and stays.
void TfrmMoveRotate::FormClose()
{
    ModifyDrawing = 0;
    if (IMainWindowServices* services = MainServices()) {
        services->UpdateMenuState(0);
        services->RequestRedraw();
    }
}
