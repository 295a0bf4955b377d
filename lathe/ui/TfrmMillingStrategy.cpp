/*
 * Edits a machining strategy record through a tabbed form. Showing the dialog copies Strategy into
 * work and fills the controls, after capturing the current scan's V and Z ranges that the
 * whole-range switches stand for. The chosen pattern decides which pages and captions are visible.
 * FormToStrategy goes the other way: it checks the entries and replaces its target only when all
 * is well. OK targets Strategy, while import, export and set as default use work, so Cancel leaves
 * Strategy alone. Records hold radians and millimetres, the entries degrees and display units.
 */
#include "lathe/ui/TfrmMillingStrategy.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/MainWindowServices.h"
#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Units.h"
#include "lathe/ui/Dialogpictures.h"
#include "lathe/ui/RecordDialogLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

namespace {

// Description and pattern are separated by a bar; import and export share this filter.
const char* const StrategyFilter = "Area Machining Strategy (*.MS)|*.MS";
constexpr double Pi = std::numbers::pi;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Reads the unit setting at every call, so labels filled at the next show follow a change of
// units.
std::string LabelUnit()
{
    return MetricUnits ? " [mm]" : " [\"]";
}

// A number typed by the user: "," or "." as decimal separator, blanks around it, finite.
bool ParseNumber(const QString& text, double& value)
{
    return ParseEntryNumber(text.toStdString(), value);
}

// Reports the entry and returns false in every case, so that a reader can end with "return
// NotANumber(...)" and pass the failure on.
bool NotANumber(const QLineEdit* edit, const char* name)
{
    ErrorMessage("\"%s\" is not a number.\nPlease enter a number for \"%s\"", edit->text().toStdString().c_str(),
                 name);
    return false;
}

// A length entry in millimetres.
bool ReadLength(const QLineEdit* edit, const char* name, double& mm)
{
    double v = 0;
    // Finiteness is tested again after the conversion, because a huge but finite entry can
    // overflow when it is scaled to millimetres. mm is written only on success, so the caller's
    // old value survives a bad entry.
    if (!ParseNumber(edit->text(), v) || !std::isfinite(ToMillimetres(v)))
        return NotANumber(edit, name);
    mm = ToMillimetres(v);
    return true;
}

// An angle entry in degrees, in radians.
bool ReadAngle(const QLineEdit* edit, const char* name, double& rad)
{
    double v = 0;
    if (!ParseNumber(edit->text(), v))
        return NotANumber(edit, name);
    // An entry of 90 gives about 1.5708. No range is enforced here, so negative angles and angles
    // beyond a full turn pass through.
    rad = v * Pi / 180.0;
    return true;
}

// Degrees rounded to 2 decimals, without trailing zeros.
QString AngleText(double rad)
{
    // 0.5 rad is 28.6479 degrees and shows as 28.65. Reading that text back gives about 0.50004
    // rad, so a trip through the form can change an angle slightly.
    const double deg = RoundDecimals(rad * 180.0 / Pi, 2);
    char buffer[64];
    // Comparing with 0 also catches negative zero, which would otherwise print as "-0". to_chars
    // ignores the locale and writes the shortest text that reads back as the same number.
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, deg == 0 ? 0.0 : deg);
    return QString::fromLatin1(buffer, static_cast<int>(res.ptr - buffer));
}

QString LengthText(double mm)
{
    return Q(FormatLength(mm));
}

QLineEdit* MakeEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMinimumWidth(90);
    return e;
}

QLabel* MakeLabel(const char* name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

// Returns the widget with its own type, so that creating, naming and assigning it fit in one
// expression.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(name);
    return w;
}

// Gives the part before the last '/', without that slash: "a/b/c.MS" gives "a/b". A name without a
// slash gives an empty folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Puts a range in rising order, so a user may type its ends either way round: 270 and 90 become 90
// and 270.
void Order(double& a, double& b)
{
    if (a > b)
        std::swap(a, b);
}

} // namespace

TfrmMillingStrategy::TfrmMillingStrategy(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmMillingStrategy");
    setModal(true);
    setWindowTitle("Area Machining Strategy");

    pages = new QTabWidget(this);
    pages->setObjectName("pages");
    // Every tab title shows whole: no shortened titles and no scroll arrows, so the tab bar asks
    // for its full width and the dialog is made at least that wide.
    pages->setElideMode(Qt::ElideNone);
    pages->setUsesScrollButtons(false);

    // Step 1: the pattern.
    tabStep1 = new QWidget;
    {
        auto* h = new QHBoxLayout(tabStep1);
        auto* v = new QVBoxLayout;
        rbAlongV = Named(new QRadioButton("Mill along V", tabStep1), "rbAlongV");
        rbAlongZ = Named(new QRadioButton("Mill along Z", tabStep1), "rbAlongZ");
        rbHelix = Named(new QRadioButton("Spiral mill", tabStep1), "rbHelix");
        // The button ids are the record's direction codes, so checkedId() can be stored directly
        // and button(direction) finds the button to check.
        grpPattern = new QButtonGroup(this);
        grpPattern->addButton(rbAlongV, MS_ALONG_V);
        grpPattern->addButton(rbAlongZ, MS_ALONG_Z);
        grpPattern->addButton(rbHelix, MS_SPIRAL);
        v->addWidget(rbAlongV);
        v->addWidget(rbAlongZ);
        v->addWidget(rbHelix);
        v->addStretch();
        h->addLayout(v);
        imgDirection = Named(new TDirectionPicture(tabStep1), "imgDirection");
        h->addWidget(imgDirection, 1, Qt::AlignTop);
    }
    // The page was created without a parent; addTab hands it to the tab widget, which then owns
    // it.
    pages->addTab(tabStep1, "Step 1");

    // Step 2 of the patterns along V and Z: ranges, direction, start corner.
    tabStep2 = new QWidget;
    {
        auto* grid = new QGridLayout(tabStep2);
        cbAllV = Named(new QCheckBox("All V range", tabStep2), "cbAllV");
        lblVStart = MakeLabel("lblVStart", tabStep2);
        lblVEnd = MakeLabel("lblVEnd", tabStep2);
        edVStart = MakeEdit("edVStart", tabStep2);
        edVEnd = MakeEdit("edVEnd", tabStep2);
        cbAllZ = Named(new QCheckBox("All Z range", tabStep2), "cbAllZ");
        lblZStart = MakeLabel("lblZStart", tabStep2);
        lblZEnd = MakeLabel("lblZEnd", tabStep2);
        edZStart = MakeEdit("edZStart", tabStep2);
        edZEnd = MakeEdit("edZEnd", tabStep2);
        grid->addWidget(cbAllV, 0, 0, 1, 2);
        grid->addWidget(lblVStart, 1, 0);
        grid->addWidget(edVStart, 1, 1);
        grid->addWidget(lblVEnd, 2, 0);
        grid->addWidget(edVEnd, 2, 1);
        grid->addWidget(cbAllZ, 3, 0, 1, 2);
        grid->addWidget(lblZStart, 4, 0);
        grid->addWidget(edZStart, 4, 1);
        grid->addWidget(lblZEnd, 5, 0);
        grid->addWidget(edZEnd, 5, 1);
        auto* gbDir = new QGroupBox("Direction", tabStep2);
        auto* d = new QVBoxLayout(gbDir);
        // These three get their captions in PatternClick, because the text names the axis of the
        // chosen pattern.
        rbZigZagDir = Named(new QRadioButton(gbDir), "rbZigZagDir");
        rbPosDir = Named(new QRadioButton(gbDir), "rbPosDir");
        rbNegDir = Named(new QRadioButton(gbDir), "rbNegDir");
        d->addWidget(rbZigZagDir);
        d->addWidget(rbPosDir);
        d->addWidget(rbNegDir);
        grid->addWidget(gbDir, 0, 2, 3, 1);
        auto* gbCorner = new QGroupBox("Start point", tabStep2);
        auto* c = new QVBoxLayout(gbCorner);
        static const char* const hints[4] = {"Start in MinZ and MinV", "Start in MaxZ and MinV",
                                             "Start in MaxZ and MaxV", "Start in MinZ and MaxV"};
        grpCorner = new QButtonGroup(this);
        // The buttons sit on the corners of the machined area: Z across, V up.
        imgStartCorner = Named(new TStartCornerPicture(gbCorner), "imgStartCorner");
        c->addWidget(imgStartCorner);
        for (int i = 0; i < 4; ++i) {
            // The picture supplies the corner buttons. Their index is also the group id, the index
            // of the hint and the startCorner value in the record, so all of these must keep the
            // same order.
            rbCorner[i] = Named(imgStartCorner->Corner(i), ("rbCorner" + std::to_string(i)).c_str());
            rbCorner[i]->setToolTip(hints[i]);
            grpCorner->addButton(rbCorner[i], i);
        }
        grid->addWidget(gbCorner, 3, 2, 3, 1);
    }
    pages->addTab(tabStep2, "Step 2");

    // Step 2 of the spiral.
    tabStep2Spiral = new QWidget;
    {
        auto* grid = new QGridLayout(tabStep2Spiral);
        cbHelixAllZ = Named(new QCheckBox("All Z range", tabStep2Spiral), "cbHelixAllZ");
        lblHelixZStart = MakeLabel("lblHelixZStart", tabStep2Spiral);
        lblHelixZEnd = MakeLabel("lblHelixZEnd", tabStep2Spiral);
        edHelixZStart = MakeEdit("edHelixZStart", tabStep2Spiral);
        edHelixZEnd = MakeEdit("edHelixZEnd", tabStep2Spiral);
        grid->addWidget(cbHelixAllZ, 0, 0, 1, 2);
        grid->addWidget(lblHelixZStart, 1, 0);
        grid->addWidget(edHelixZStart, 1, 1);
        grid->addWidget(lblHelixZEnd, 2, 0);
        grid->addWidget(edHelixZEnd, 2, 1);
        // Radio buttons with the same parent exclude each other. The rotation pair and the start
        // pair therefore sit in separate group boxes; directly on the page, picking a start end
        // would clear the rotation.
        auto* gbRot = new QGroupBox(tabStep2Spiral);
        auto* r = new QVBoxLayout(gbRot);
        rbCW = Named(new QRadioButton("Start direction CW", gbRot), "rbCW");
        rbCCW = Named(new QRadioButton("Start direction CCW", gbRot), "rbCCW");
        r->addWidget(rbCW);
        r->addWidget(rbCCW);
        grid->addWidget(gbRot, 3, 0, 1, 2);
        cbHelixMaxRot = Named(new QCheckBox("Max rotation in one direction", tabStep2Spiral), "cbHelixMaxRot");
        edMaxRot = MakeEdit("edMaxRot", tabStep2Spiral);
        grid->addWidget(cbHelixMaxRot, 4, 0);
        grid->addWidget(edMaxRot, 4, 1);
        auto* gbStart = new QGroupBox(tabStep2Spiral);
        auto* s = new QVBoxLayout(gbStart);
        rbLowZ = Named(new QRadioButton("Start in low Z", gbStart), "rbLowZ");
        rbHighZ = Named(new QRadioButton("Start in high Z", gbStart), "rbHighZ");
        s->addWidget(rbLowZ);
        s->addWidget(rbHighZ);
        grid->addWidget(gbStart, 5, 0, 1, 2);
    }
    // Two pages carry the title "Step 2", and likewise two "Step 4"; PatternClick shows one of
    // each pair, so the user sees a single run of steps.
    pages->addTab(tabStep2Spiral, "Step 2");

    // Step 3: the steps.
    tabStep3 = new QWidget;
    {
        auto* grid = new QGridLayout(tabStep3);
        lblStepAlong = MakeLabel("lblStepAlong", tabStep3);
        // This label is written in PatternClick, as the same entry is the pitch when the spiral is
        // chosen.
        lblStepAcross = MakeLabel("lblStepAcross", tabStep3);
        edStepAlong = MakeEdit("edStepAlong", tabStep3);
        edStepAcross = MakeEdit("edStepAcross", tabStep3);
        grid->addWidget(lblStepAlong, 0, 0);
        grid->addWidget(edStepAlong, 0, 1);
        grid->addWidget(lblStepAcross, 1, 0);
        grid->addWidget(edStepAcross, 1, 1);
        imgStep = Named(new TStepPicture(tabStep3), "imgStep");
        grid->addWidget(imgStep, 0, 2, 3, 1, Qt::AlignTop);
        grid->setRowStretch(2, 1);
        lblZNote = MakeLabel("lblZNote", tabStep3);
        lblZNote->setWordWrap(true);
        lblZNote->setText("When milling along Z, the \"Step across path (dv)\" is an average value. It will have this "
                          "value in half diameter and the double at full diameter of the scans bounding cylinder");
        grid->addWidget(lblZNote, 3, 0, 1, 3);
    }
    pages->addTab(tabStep3, "Step 3");

    // Step 4 of the patterns along V and Z: depth layers.
    tabStep4 = new QWidget;
    {
        auto* grid = new QGridLayout(tabStep4);
        chkLayer = Named(new QCheckBox("Mill out in R layers", tabStep4), "chkLayer");
        chkFirstSection = Named(new QCheckBox("Only first section ", tabStep4), "chkFirstSection");
        lblLayerDepth = MakeLabel("lblLayerDepth", tabStep4);
        edLayerDepth = MakeEdit("edLayerDepth", tabStep4);
        memoLayerText = Named(new QPlainTextEdit(tabStep4), "memoLayerText");
        grid->addWidget(chkLayer, 0, 0, 1, 2);
        grid->addWidget(chkFirstSection, 1, 0, 1, 2);
        grid->addWidget(lblLayerDepth, 2, 0);
        grid->addWidget(edLayerDepth, 2, 1);
        grid->addWidget(memoLayerText, 3, 0, 1, 2);
    }
    pages->addTab(tabStep4, "Step 4");

    // Step 4 of the spiral.
    tabStep4Spiral = new QWidget;
    {
        auto* grid = new QGridLayout(tabStep4Spiral);
        chkSpiralLayer = Named(new QCheckBox("Mill out first section in R layers", tabStep4Spiral), "chkSpiralLayer");
        lblSpiralDepth = MakeLabel("lblSpiralDepth", tabStep4Spiral);
        edSpiralDepth = MakeEdit("edSpiralDepth", tabStep4Spiral);
        grid->addWidget(chkSpiralLayer, 0, 0, 1, 2);
        grid->addWidget(lblSpiralDepth, 1, 0);
        grid->addWidget(edSpiralDepth, 1, 1);
        grid->setRowStretch(2, 1);
    }
    pages->addTab(tabStep4Spiral, "Step 4");

    butOK = Named(new QPushButton("OK", this), "butOK");
    butOK->setDefault(true);
    butCancel = Named(new QPushButton("Cancel", this), "butCancel");
    HelpBtn = Named(new QPushButton("&Help", this), "HelpBtn");
    butDefault = Named(new QPushButton("Set as default", this), "butDefault");
    butImport = Named(new QPushButton("Import Area Machining Strategy", this), "butImport");
    butExport = Named(new QPushButton("Export Area Machining strategy", this), "butExport");

    LayOutRecordDialog(this, pages, butDefault, butImport, butExport, HelpBtn, butOK, butCancel);

    // clicked fires for the user's clicks but not for setChecked. StrategyToForm can thus fill the
    // controls without setting off these handlers, and has to call the ones it needs itself.
    for (QRadioButton* rb : {rbAlongV, rbAlongZ, rbHelix})
        connect(rb, &QRadioButton::clicked, this, [this] { PatternClick(); });
    connect(cbAllV, &QCheckBox::clicked, this, [this] { cbAllVClick(); });
    connect(cbAllZ, &QCheckBox::clicked, this, [this] { cbAllZClick(); });
    connect(cbHelixAllZ, &QCheckBox::clicked, this, [this] { cbHelixAllZClick(); });
    connect(chkLayer, &QCheckBox::clicked, this, [this] { chkLayerClick(); });
    connect(chkSpiralLayer, &QCheckBox::clicked, this, [this] { chkSpiralLayerClick(); });
    connect(cbHelixMaxRot, &QCheckBox::clicked, this, [this] { cbHelixMaxRotClick(); });
    // The direction limits which corners a path may start from, so each change of it checks the
    // corners again.
    for (QRadioButton* rb : {rbZigZagDir, rbPosDir, rbNegDir})
        connect(rb, &QRadioButton::clicked, this, [this] { EnableStartCorners(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    connect(butDefault, &QPushButton::clicked, this, [this] { butDefaultClick(); });
    connect(butImport, &QPushButton::clicked, this, [this] { butImportClick(); });
    connect(butExport, &QPushButton::clicked, this, [this] { butExportClick(); });
}

// Stores the folder once more at the end; import and export also store it as soon as a file is
// chosen.
TfrmMillingStrategy::~TfrmMillingStrategy()
{
    StoreStrategyFolder();
}

void TfrmMillingStrategy::showEvent(QShowEvent* event)
{
    // The controls are filled before the base handler runs. Each show starts again from Strategy,
    // so entries abandoned with Cancel do not come back.
    FormShow();
    QDialog::showEvent(event);
}

void TfrmMillingStrategy::RefreshCaption()
{
    setWindowTitle(Q(StrategyCaption()));
}

void TfrmMillingStrategy::FormShow()
{
    // work is a separate copy, so that import and set as default can change it without touching
    // Strategy.
    work = Strategy;
    StrategyToForm(work);
    RefreshCaption();
}

// Reads the scan's extent into scanVMin to scanZMax and notes whether it is closed. Without a scan
// it counts as open, with a full turn in V and an empty Z range from 0 to 0. StrategyToForm and
// the whole-range handlers call this before they use the values.
void TfrmMillingStrategy::CaptureScanRanges()
{
    CTriangleMesh* scan = MainServices() ? MainServices()->CurrentScan() : nullptr;
    if (!scan) {
        closedScan = false;
        scanVMin = 0, scanVMax = 2 * Pi, scanZMin = 0, scanZMax = 0;
        return;
    }
    const CVec3 lo = scan->GetCylBoxMin(), hi = scan->GetCylBoxMax();
    closedScan = IsClosedCylinderScan(*scan);
    // A closed scan gets exactly 0 to 2 pi instead of the limits of its cylindrical box. An open
    // one takes the box, where y is the angle and z the position along the axis.
    if (closedScan) {
        scanVMin = 0;
        scanVMax = 2 * Pi;
    } else {
        scanVMin = lo.y;
        scanVMax = hi.y;
    }
    scanZMin = lo.z;
    scanZMax = hi.z;
}

// Fills every control from rec and then brings the enabled states, pages and captions into line.
// It changes only the form: rec stays as it is, even where the form shows something else.
void TfrmMillingStrategy::StrategyToForm(const T_STRATEGY& rec)
{
    pages->setCurrentWidget(tabStep1);
    // This has to come first, as the spiral button and the range entries below depend on
    // closedScan and the captured ranges.
    CaptureScanRanges();
    rbHelix->setEnabled(closedScan);
    uint8_t direction = rec.direction;
    // The spiral is offered only for a closed scan. For an open one the form falls back to milling
    // along Z, and the record takes that over only when FormToStrategy succeeds.
    if (!closedScan && direction == MS_SPIRAL)
        direction = MS_ALONG_Z;

    const std::string unit = LabelUnit();
    lblVStart->setText("Start in V [deg]");
    lblVEnd->setText("End in V [deg]");
    lblZStart->setText(Q("Start in Z" + unit));
    lblZEnd->setText(Q("End in Z" + unit));
    lblHelixZStart->setText(Q("Start in Z" + unit));
    lblHelixZEnd->setText(Q("End in Z" + unit));
    lblStepAlong->setText(Q("Step along path (du)" + unit));
    lblLayerDepth->setText(Q("Max cutting depth in R" + unit));
    lblSpiralDepth->setText(Q("Max cutting depth in R" + unit));

    cbAllV->setChecked(rec.allV != 0);
    // With the whole range on, the entries show the scan's limits and the stored numbers stay
    // hidden in rec. The Z and spiral ranges below work the same way.
    edVStart->setText(AngleText(rec.allV ? scanVMin : rec.vStart));
    edVEnd->setText(AngleText(rec.allV ? scanVMax : rec.vEnd));
    cbAllZ->setChecked(rec.allZ != 0);
    edZStart->setText(LengthText(rec.allZ ? scanZMin : rec.zStart));
    edZEnd->setText(LengthText(rec.allZ ? scanZMax : rec.zEnd));
    // Qt refuses to uncheck the checked button of an exclusive set, so only the call with true has
    // an effect and it clears the others. A mode above 2 leaves the earlier choice standing.
    rbZigZagDir->setChecked(rec.directionMode == 0);
    rbPosDir->setChecked(rec.directionMode == 1);
    rbNegDir->setChecked(rec.directionMode == 2);
    // A value outside the array checks nothing and so cannot index past the four buttons.
    if (rec.startCorner < 4)
        rbCorner[rec.startCorner]->setChecked(true);

    cbHelixAllZ->setChecked(rec.spiralAllZ != 0);
    edHelixZStart->setText(LengthText(rec.spiralAllZ ? scanZMin : rec.spiralZStart));
    edHelixZEnd->setText(LengthText(rec.spiralAllZ ? scanZMax : rec.spiralZEnd));
    rbCW->setChecked(rec.spiralClockwise != 0);
    rbCCW->setChecked(rec.spiralClockwise == 0);
    cbHelixMaxRot->setChecked(rec.limitRotation != 0);
    edMaxRot->setText(QString::number(rec.maxRotations));
    rbLowZ->setChecked(rec.spiralStartLowZ != 0);
    rbHighZ->setChecked(rec.spiralStartLowZ == 0);

    edStepAlong->setText(LengthText(rec.stepAlong));
    edStepAcross->setText(LengthText(rec.stepAcross));
    chkLayer->setChecked(rec.layers != 0);
    chkFirstSection->setChecked(rec.firstSectionOnly != 0);
    edLayerDepth->setText(LengthText(rec.layerDepth));
    // strnlen stops at the end of the array, so a text that fills the field without a closing zero
    // is not read past it.
    memoLayerText->setPlainText(QString::fromUtf8(rec.layerText, static_cast<int>(strnlen(rec.layerText, sizeof rec.layerText))));
    chkSpiralLayer->setChecked(rec.spiralLayers != 0);
    edSpiralDepth->setText(LengthText(rec.spiralLayerDepth));

    // Enabled states as the click handlers set them (without writing the scan ranges again).
    lblVStart->setEnabled(!cbAllV->isChecked());
    lblVEnd->setEnabled(!cbAllV->isChecked());
    edVStart->setEnabled(!cbAllV->isChecked());
    edVEnd->setEnabled(!cbAllV->isChecked());
    lblZStart->setEnabled(!cbAllZ->isChecked());
    lblZEnd->setEnabled(!cbAllZ->isChecked());
    edZStart->setEnabled(!cbAllZ->isChecked());
    edZEnd->setEnabled(!cbAllZ->isChecked());
    lblHelixZStart->setEnabled(!cbHelixAllZ->isChecked());
    lblHelixZEnd->setEnabled(!cbHelixAllZ->isChecked());
    edHelixZStart->setEnabled(!cbHelixAllZ->isChecked());
    edHelixZEnd->setEnabled(!cbHelixAllZ->isChecked());
    // These handlers only set enabled states from the boxes filled above, so they can be reused
    // here. The whole-range handlers also write the entries and are therefore not called.
    chkLayerClick();
    chkSpiralLayerClick();
    cbHelixMaxRotClick();

    // The codes up to MS_SPIRAL each have a button.
    if (direction <= MS_SPIRAL) {
        grpPattern->button(direction)->setChecked(true);
    } else {
        // An exclusive group does not let its checked button be cleared, so exclusivity is lifted
        // while all are unchecked. FormToStrategy then finds no checked id and stores
        // MS_NO_PATTERN.
        grpPattern->setExclusive(false);
        for (QAbstractButton* b : grpPattern->buttons())
            b->setChecked(false);
        grpPattern->setExclusive(true);
    }
    // Runs last because it reads the pattern buttons and, through EnableStartCorners, the
    // direction and corner set above.
    PatternClick();
}

// Fits the pages, captions and pictures to the checked pattern. With no pattern checked it shows
// the pages of the V and Z patterns, with captions for Z.
void TfrmMillingStrategy::PatternClick()
{
    const bool spiral = rbHelix->isChecked();
    const bool alongZ = rbAlongZ->isChecked();
    pages->setTabVisible(pages->indexOf(tabStep2), !spiral);
    pages->setTabVisible(pages->indexOf(tabStep4), !spiral);
    pages->setTabVisible(pages->indexOf(tabStep2Spiral), spiral);
    pages->setTabVisible(pages->indexOf(tabStep4Spiral), spiral);
    lblZNote->setVisible(alongZ);
    const std::string unit = LabelUnit();
    if (spiral) {
        lblStepAcross->setText(Q("Pitch in Z" + unit));
    } else {
        lblStepAcross->setText(Q("Step across path (dv)" + unit));
        const char* axis = rbAlongV->isChecked() ? "V" : "Z";
        rbZigZagDir->setText(QString("Bi-directionel in ") + axis);
        rbPosDir->setText(QString("Positive direction in ") + axis);
        rbNegDir->setText(QString("Negative direction in ") + axis);
        // Skipped for the spiral, whose visible pages have no start corner.
        EnableStartCorners();
    }
    imgStep->SetSpiral(spiral);
    imgDirection->SetAlongV(rbAlongV->isChecked());
}

// Disables the start corners from which a one-way path would have nowhere to go, and moves a
// checked one to its neighbour on the allowed side. Corners count 0 (MinZ, MinV), 1 (MaxZ, MinV),
// 2 (MaxZ, MaxV), 3 (MinZ, MaxV). Bi-directional milling allows all four.
void TfrmMillingStrategy::EnableStartCorners()
{
    int checked = grpCorner->checkedId();
    bool enabled[4] = {true, true, true, true};
    // Where a checked corner that is not allowed moves to.
    int move[4] = {0, 1, 2, 3};
    if (rbAlongV->isChecked()) {
        // Moving up in V must start at MinV, so corners 2 and 3 are out. A checked corner 2 (MaxZ,
        // MaxV) moves to 1 (MaxZ, MinV): V flips and Z is kept.
        if (rbPosDir->isChecked()) {
            enabled[2] = enabled[3] = false;
            move[2] = 1, move[3] = 0;
        } else if (rbNegDir->isChecked()) {
            enabled[0] = enabled[1] = false;
            move[0] = 3, move[1] = 2;
        }
    } else {
        // Along Z the same rule applies to the other axis. The positive direction excludes the
        // MaxZ corners 1 and 2, and a checked 2 moves to 3, which keeps MaxV.
        if (rbPosDir->isChecked()) {
            enabled[1] = enabled[2] = false;
            move[1] = 0, move[2] = 3;
        } else if (rbNegDir->isChecked()) {
            enabled[0] = enabled[3] = false;
            move[0] = 1, move[3] = 2;
        }
    }
    for (int i = 0; i < 4; ++i)
        rbCorner[i]->setEnabled(enabled[i]);
    // checkedId() is -1 when no corner is checked, which the range test keeps away from the array.
    // Checking the new corner clears the old one through the group.
    if (checked >= 0 && checked < 4 && move[checked] != checked)
        rbCorner[move[checked]]->setChecked(true);
    // The mode uses the record's directionMode numbering: 0 both ways, 1 positive, 2 negative.
    imgStartCorner->SetPattern(rbAlongV->isChecked(),
                               rbZigZagDir->isChecked() ? 0 : rbPosDir->isChecked() ? 1 : 2);
}

// Switching the whole range on locks the entries and writes the scan's limits into them. Switching
// it off only unlocks them, so the user starts editing from those limits rather than from the
// stored range.
void TfrmMillingStrategy::cbAllVClick()
{
    const bool all = cbAllV->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblVStart), static_cast<QWidget*>(lblVEnd),
                       static_cast<QWidget*>(edVStart), static_cast<QWidget*>(edVEnd)})
        w->setEnabled(!all);
    if (all) {
        // Captures again so that the entries show the scan that is current at the click.
        CaptureScanRanges();
        edVStart->setText(AngleText(scanVMin));
        edVEnd->setText(AngleText(scanVMax));
    }
}

void TfrmMillingStrategy::cbAllZClick()
{
    const bool all = cbAllZ->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblZStart), static_cast<QWidget*>(lblZEnd),
                       static_cast<QWidget*>(edZStart), static_cast<QWidget*>(edZEnd)})
        w->setEnabled(!all);
    if (all) {
        CaptureScanRanges();
        edZStart->setText(LengthText(scanZMin));
        edZEnd->setText(LengthText(scanZMax));
    }
}

// The spiral has its own Z switch and entries, stored in separate record fields, so this leaves
// the Z range of the other patterns alone.
void TfrmMillingStrategy::cbHelixAllZClick()
{
    const bool all = cbHelixAllZ->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lblHelixZStart), static_cast<QWidget*>(lblHelixZEnd),
                       static_cast<QWidget*>(edHelixZStart), static_cast<QWidget*>(edHelixZEnd)})
        w->setEnabled(!all);
    if (all) {
        CaptureScanRanges();
        edHelixZStart->setText(LengthText(scanZMin));
        edHelixZEnd->setText(LengthText(scanZMax));
    }
}

// The depth and the first-section switch count only while layers are on. They are disabled but not
// cleared, so their contents return when the box is checked again.
void TfrmMillingStrategy::chkLayerClick()
{
    const bool on = chkLayer->isChecked();
    lblLayerDepth->setEnabled(on);
    edLayerDepth->setEnabled(on);
    chkFirstSection->setEnabled(on);
}

void TfrmMillingStrategy::chkSpiralLayerClick()
{
    const bool on = chkSpiralLayer->isChecked();
    lblSpiralDepth->setEnabled(on);
    edSpiralDepth->setEnabled(on);
}

void TfrmMillingStrategy::cbHelixMaxRotClick()
{
    edMaxRot->setEnabled(cbHelixMaxRot->isChecked());
}

// Reads the whole form into rec and returns true, or reports the first problem and returns false
// with rec unchanged. Entries on pages hidden by the pattern are read too, so a bad number there
// also stops it. Fields without a control keep the value they had in rec.
bool TfrmMillingStrategy::FormToStrategy(T_STRATEGY& rec)
{
    // Read into a copy; rec is replaced only when every entry is sound.
    T_STRATEGY r = rec;
    // checkedId() is -1 when no pattern is checked, which becomes MS_NO_PATTERN.
    const int pattern = grpPattern->checkedId();
    r.direction = pattern >= 0 && pattern <= MS_SPIRAL ? static_cast<uint8_t>(pattern) : static_cast<uint8_t>(MS_NO_PATTERN);

    // An entry whose switch makes it unused is stored when it is a number and otherwise left as it was.
    auto optional = [](bool used, bool (*read)(const QLineEdit*, const char*, double&), const QLineEdit* e,
                       const char* name, double& field) {
        double v = 0;
        if (used)
            return read(e, name, field);
        // The text is tried silently first, so nonsense in an unused entry raises no message and
        // leaves the field alone.
        if (ParseNumber(e->text(), v))
            read(e, name, field);
        return true;
    };

    // The fields of the packed record are read and written by value, never bound to a reference.
    r.allV = cbAllV->isChecked() ? 1 : 0;
    double vStart = r.vStart, vEnd = r.vEnd;
    if (r.allV) {
        // Takes the captured limits instead of reading the entries, whose text is rounded to 2
        // decimals. The Z ranges below do likewise.
        vStart = scanVMin;
        vEnd = scanVMax;
    } else if (!ReadAngle(edVStart, "Start in V", vStart) || !ReadAngle(edVEnd, "End in V", vEnd)) {
        return false;
    }
    // Later code can rely on start <= end in the record, whichever way round the ends were typed.
    Order(vStart, vEnd);
    r.vStart = vStart;
    r.vEnd = vEnd;

    r.allZ = cbAllZ->isChecked() ? 1 : 0;
    double zStart = r.zStart, zEnd = r.zEnd;
    if (r.allZ) {
        zStart = scanZMin;
        zEnd = scanZMax;
    } else if (!ReadLength(edZStart, "Start in Z", zStart) || !ReadLength(edZEnd, "End in Z", zEnd)) {
        return false;
    }
    Order(zStart, zEnd);
    r.zStart = zStart;
    r.zEnd = zEnd;

    const int corner = grpCorner->checkedId();
    // With no corner checked the record keeps its earlier value.
    if (corner >= 0 && corner < 4)
        r.startCorner = static_cast<uint8_t>(corner);
    // The three buttons map to 0, 1 and 2; anything but the first two counts as negative.
    r.directionMode = rbZigZagDir->isChecked() ? 0 : rbPosDir->isChecked() ? 1 : 2;

    r.spiralAllZ = cbHelixAllZ->isChecked() ? 1 : 0;
    double spiralZStart = r.spiralZStart, spiralZEnd = r.spiralZEnd;
    if (r.spiralAllZ) {
        spiralZStart = scanZMin;
        spiralZEnd = scanZMax;
    } else if (!ReadLength(edHelixZStart, "Start in Z", spiralZStart) ||
               !ReadLength(edHelixZEnd, "End in Z", spiralZEnd)) {
        return false;
    }
    Order(spiralZStart, spiralZEnd);
    r.spiralZStart = spiralZStart;
    r.spiralZEnd = spiralZEnd;
    r.spiralStartLowZ = rbLowZ->isChecked() ? 1 : 0;
    r.spiralClockwise = rbCW->isChecked() ? 1 : 0;
    r.limitRotation = cbHelixMaxRot->isChecked() ? 1 : 0;
    {
        double turns = 0;
        // The limit keeps the cast within int32_t, where a larger value would be undefined
        // behaviour. "3.7" is stored as 3 and "-2.5" as -2. Text that fails is an error only when
        // the rotation limit is on; otherwise the old count stays.
        if (ParseNumber(edMaxRot->text(), turns) && std::fabs(turns) < 2147483647.0)
            r.maxRotations = static_cast<int32_t>(turns); // truncated
        else if (r.limitRotation)
            return NotANumber(edMaxRot, "Max rotation in one direction");
    }

    const bool spiral = r.direction == MS_SPIRAL;
    // The message must name the entry as PatternClick labels it for this pattern.
    const char* acrossName = spiral ? "Pitch in Z" : "Step across path (dv)";
    double stepAlong = r.stepAlong, stepAcross = r.stepAcross;
    if (!ReadLength(edStepAlong, "Step along path (du)", stepAlong) || !ReadLength(edStepAcross, acrossName, stepAcross))
        return false;
    r.stepAlong = stepAlong;
    r.stepAcross = stepAcross;
    r.layers = chkLayer->isChecked() ? 1 : 0;
    r.firstSectionOnly = chkFirstSection->isChecked() ? 1 : 0;
    r.spiralLayers = chkSpiralLayer->isChecked() ? 1 : 0;
    double layerDepth = r.layerDepth, spiralLayerDepth = r.spiralLayerDepth;
    // The layer depth is required for the spiral's layers as well, since these are cut with it;
    // the spiral depth only when those layers are on.
    if (!optional(r.layers || r.spiralLayers, ReadLength, edLayerDepth, "Max cutting depth in R", layerDepth) ||
        !optional(r.spiralLayers, ReadLength, edSpiralDepth, "Max cutting depth in R", spiralLayerDepth))
        return false;
    r.layerDepth = layerDepth;
    r.spiralLayerDepth = spiralLayerDepth;
    const std::string text = memoLayerText->toPlainText().toStdString();
    // One byte is held back for the closing zero. Clearing the whole field first removes the rest
    // of a longer earlier text, so short text leaves no old bytes behind it.
    const size_t n = std::min(text.size(), sizeof r.layerText - 1);
    std::memset(r.layerText, 0, sizeof r.layerText);
    std::memcpy(r.layerText, text.data(), n);

    // The step along the path and the depths that the path computation divides by. The step
    // across (the spiral's pitch) may be 0 or less: the patterns then take their fewest passes
    // and a single turn.
    if (!(r.stepAlong > 0)) {
        ErrorMessage("Step along path (du) must be >0");
        pages->setCurrentWidget(tabStep3);
        return false;
    }
    // The depth matters only when layers are on; otherwise a 0 may be stored.
    if (r.layers && !(r.layerDepth > 0)) {
        ErrorMessage("Layer depth must be >0");
        return false;
    }
    if (r.spiralLayers && !(r.spiralLayerDepth > 0)) {
        ErrorMessage("Spiral Layer depth must be >0");
        return false;
    }
    // The test above skips layerDepth when the plain layers are off, so the spiral's layers need
    // their own.
    if (r.spiralLayers && !(r.layerDepth > 0)) {
        ErrorMessage("Layer depth must be >0\nThe layers of the spiral are cut with the \"Max cutting depth in R\" "
                     "of the patterns along V and Z");
        return false;
    }
    // Runs last, on the complete record; it returns a reason, or null when the record is
    // acceptable.
    if (const char* why = CheckStrategy(r)) {
        ErrorMessage("The strategy cannot be stored: %s", why);
        return false;
    }
    // The only write to the caller's record, reached after every check has passed.
    rec = r;
    return true;
}

void TfrmMillingStrategy::butOKClick()
{
    // Writes straight into Strategy, which a failed check leaves as it was; the dialog then stays
    // open for a correction.
    if (FormToStrategy(Strategy))
        accept();
}

void TfrmMillingStrategy::butDefaultClick()
{
    // The entries go into work, so the default file can be written while Strategy waits for OK. A
    // later Cancel does not take the file back.
    if (!FormToStrategy(work))
        return;
    SaveStrategyFile(work, defaultStrategyPath, strategyName); // a failure is reported by the writer
    RefreshCaption();
}

void TfrmMillingStrategy::butImportClick()
{
    FileChoice fc;
    fc.save = false;
    fc.title = "Import Area Machining Strategy";
    fc.filter = StrategyFilter;
    fc.defaultExt = "MS";
    fc.folder = strategyFolder;
    fc.fileName = lastStrategyFile;
    // An empty name counts as a cancelled choice.
    if (!UI().ChooseFile(fc) || fc.fileName.empty())
        return;
    // The file and folder are remembered before loading, so the next file dialog starts there even
    // if this file cannot be read.
    lastStrategyFile = fc.fileName;
    strategyFolder = FolderOf(fc.fileName);
    StoreStrategyFolder();
    if (LoadStrategyFile(work, fc.fileName, strategyName) != 0)
        return; // reported by the reader; the form keeps what was typed
    // The imported record reaches the form and work only; Strategy takes the values when OK reads
    // the form.
    StrategyToForm(work);
    RefreshCaption();
}

void TfrmMillingStrategy::butExportClick()
{
    // The form is checked before a file is asked for, so the user never picks a name for a
    // strategy that cannot be saved.
    if (!FormToStrategy(work))
        return;
    FileChoice fc;
    fc.save = true;
    fc.title = "Export Area Machining Strategy";
    fc.filter = StrategyFilter;
    fc.defaultExt = "MS";
    fc.folder = strategyFolder;
    fc.fileName = lastStrategyFile;
    fc.overwritePrompt = false; // asked below
    if (!UI().ChooseFile(fc) || fc.fileName.empty())
        return;
    std::error_code ec;
    // With an error code, exists() does not throw; if the test fails it returns false, no question
    // is asked, and any trouble is left to the writer.
    if (std::filesystem::exists(fc.fileName, ec) &&
        UI().MessageBox("Confirm overwrite", "The file already exist.\nDo you want to replace it?", MsgIcon::Warning,
                        MsgButtons::OkCancel) != mrOk)
        return;
    // Reached only after the user has agreed to any overwrite, so a declined export does not
    // change the remembered file and folder.
    lastStrategyFile = fc.fileName;
    strategyFolder = FolderOf(fc.fileName);
    StoreStrategyFolder();
    SaveStrategyFile(work, fc.fileName, strategyName); // a failure is reported by the writer
    RefreshCaption();
}

void TfrmMillingStrategy::HelpBtnClick()
{
    OpenHelpFile("Machining_Strategy.htm", (ProgramFolder() + "Html Files").c_str());
}
