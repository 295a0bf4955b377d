/*
 * Edits the display options of the View record through a modal tabbed dialog. At each showing
 * FormShow copies the whole record into m_copy, fills the controls from that copy and remembers
 * the three length texts as shown. Nothing reaches View until OKBtnClick, which first brings back
 * the copied settings, then checks the lengths, and only then writes the controls and asks for a
 * redraw. A changed axis length also rebuilds the axis glyph, which needs the view's OpenGL
 * context to be current.
 */
#include "app/TfrmViewSettings.h"

#include "app/SceneDrawing.h"
#include "app/TOpenGLView.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Units.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace {

// The leading space is part of the text, so a caller appends it directly to a label: "Axis length"
// becomes "Axis length [mm]".
const char* UnitText()
{
    return MetricUnits ? " [mm]" : " [\"]";
}

QLabel* WrappedLabel(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    // Lets the long hints break into lines instead of widening the dialog.
    l->setWordWrap(true);
    return l;
}

// A version text of the record (a fixed field, not always terminated).
QString FieldText(const char* field, size_t size)
{
    // strnlen stops at the size of the field, so a text that fills it completely is read without
    // running past its end.
    return QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, size)));
}

// A length entry in millimetres: the stored value when the text is as it was shown, else the
// text in display units. False when it is not a finite number above 0.
bool ReadLength(const QLineEdit* edit, const QString& shown, double stored, double& mm)
{
    // Comparing with the shown text avoids a rounding loss. If 10 mm is shown as 0.3937 inches,
    // parsing that text gives 9.99998 mm, and each OK could shift the value a little although
    // nobody edited it.
    mm = edit->text() == shown ? stored : ParseLength(edit->text().toStdString());
    // The stored value is tested as well, so an untouched entry is refused too when the record
    // holds 0 or less.
    return std::isfinite(mm) && mm > 0.0;
}

// Runs fn with the view's OpenGL context current, then puts back whatever context was current.
// Nothing while the view has no usable context (its set-up builds the glyph itself).
template <class F>
void WithViewContext(F fn)
{
    // All three conditions are needed: there may be no view yet, its OpenGL set-up may not have
    // run, or it may have no context. In each case fn is skipped without a message.
    TOpenGLView* view = MainView();
    if (view == nullptr || View.GlReady == 0 || view->context() == nullptr)
        return;
    // Read before makeCurrent, which replaces the current context. The surface is kept with it,
    // because a context can only be made current again together with a surface.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous != nullptr ? previous->surface() : nullptr;
    view->makeCurrent();
    fn();
    // Three cases: another context was current and gets its surface back; none was current and the
    // view's is released; the view's own was current already and simply stays so.
    if (previous != nullptr && previous != view->context())
        previous->makeCurrent(previousSurface);
    else if (previous == nullptr)
        view->doneCurrent();
}

} // namespace

// Builds the four pages, the button strip and the connections. No value of the record is read
// here; the controls get their contents from FormShow.
TfrmViewSettings::TfrmViewSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmViewSettings");
    setWindowTitle("View settings");
    setWindowFlags(windowFlags() | Qt::Tool);
    setModal(true);
    resize(410, 300);

    pcViewSettings = new QTabWidget(this);
    pcViewSettings->setObjectName("pcViewSettings");
    // Every tab title shows whole: no shortened titles and no scroll arrows, so the tab bar asks
    // for its full width and the dialog is made at least that wide.
    pcViewSettings->setElideMode(Qt::ElideNone);
    pcViewSettings->setUsesScrollButtons(false);

    // General
    auto* pGeneral = new QWidget;
    {
        auto* v = new QVBoxLayout(pGeneral);
        auto* grid = new QGroupBox("Grid", pGeneral);
        auto* g = new QGridLayout(grid);
        cbShowGrid = new QCheckBox("Show grid", grid);
        cbShowGrid->setObjectName("cbShowGrid");
        // Created without text: the label names the display unit, which may change between two
        // showings, so FormShow writes it. The same goes for the labels of the minor lines and the
        // axis length.
        lblMajor = new QLabel(grid);
        edMajor = new QLineEdit(grid);
        edMajor->setObjectName("edMajor");
        lblMajor->setBuddy(edMajor);
        lblMinor = new QLabel(grid);
        edMinor = new QLineEdit(grid);
        edMinor->setObjectName("edMinor");
        lblMinor->setBuddy(edMinor);
        g->addWidget(cbShowGrid, 0, 0, 1, 2);
        g->addWidget(lblMajor, 1, 0);
        g->addWidget(edMajor, 1, 1);
        g->addWidget(lblMinor, 2, 0);
        g->addWidget(edMinor, 2, 1);
        v->addWidget(grid);

        auto* axis = new QGroupBox("Coordinate axis", pGeneral);
        auto* a = new QGridLayout(axis);
        cbShowAxis = new QCheckBox("Show axis", axis);
        cbShowAxis->setObjectName("cbShowAxis");
        lblAxisLength = new QLabel(axis);
        edAxisLength = new QLineEdit(axis);
        edAxisLength->setObjectName("edAxisLength");
        lblAxisLength->setBuddy(edAxisLength);
        a->addWidget(cbShowAxis, 0, 0, 1, 2);
        a->addWidget(lblAxisLength, 1, 0);
        a->addWidget(edAxisLength, 1, 1);
        v->addWidget(axis);

        auto* cyl = new QGroupBox("Bounding Cylinder", pGeneral);
        auto* c = new QVBoxLayout(cyl);
        cbBoundingCylinder = new QCheckBox("Show bounding Cylinder", cyl);
        cbBoundingCylinder->setObjectName("cbBoundingCylinder");
        c->addWidget(cbBoundingCylinder);
        v->addWidget(cyl);
        v->addStretch();
    }
    pcViewSettings->addTab(pGeneral, "General");

    // OpenGL
    auto* pGl = new QWidget;
    {
        auto* v = new QVBoxLayout(pGl);
        lblGlVersion = new QLabel(pGl);
        lblGlVersion->setObjectName("lblGlVersion");
        lblGluVersion = new QLabel(pGl);
        lblGluVersion->setObjectName("lblGluVersion");
        rbFlat = new QRadioButton("Flat shading", pGl);
        rbFlat->setObjectName("rbFlat");
        rbGouraud = new QRadioButton("Gouraud shading", pGl);
        rbGouraud->setObjectName("rbGouraud");
        auto* shading = new QButtonGroup(pGl);
        shading->addButton(rbFlat);
        shading->addButton(rbGouraud);
        // The shade model is kept in the record but not offered.
        rbFlat->setVisible(false);
        // The hidden pair still carries the value: FormShow checks one of the two and OK reads it
        // back, so removing them would mean keeping ShadeModel some other way.
        rbGouraud->setVisible(false);
        v->addWidget(lblGlVersion);
        v->addWidget(lblGluVersion);
        v->addWidget(rbFlat);
        v->addWidget(rbGouraud);
        v->addStretch();
    }
    pcViewSettings->addTab(pGl, "OpenGL");

    // View
    auto* pView = new QWidget;
    {
        auto* v = new QVBoxLayout(pView);
        auto* raw = new QGroupBox("Rawstock", pView);
        auto* r = new QVBoxLayout(raw);
        r->addWidget(WrappedLabel("Display Rawstock material as a transperant cylinder", raw));
        cbRawstock = new QCheckBox("View Rawstock", raw);
        cbRawstock->setObjectName("cbRawstock");
        r->addWidget(cbRawstock);
        v->addWidget(raw);
        auto* stop = new QGroupBox("Stop", pView);
        auto* s = new QVBoxLayout(stop);
        s->addWidget(WrappedLabel("Display stop diameter of milling path", stop));
        cbStopDiameter = new QCheckBox("View stop diameter", stop);
        cbStopDiameter->setObjectName("cbStopDiameter");
        s->addWidget(cbStopDiameter);
        v->addWidget(stop);
        v->addStretch();
    }
    pcViewSettings->addTab(pView, "View");

    // Rendering
    auto* pRender = new QWidget;
    {
        auto* v = new QVBoxLayout(pRender);
        v->addWidget(WrappedLabel("If you have limited memory, you can disable fast rendering here. Remember also to  "
                                  "disable \"Undo possible\" in Settings",
                                  pRender));
        cbVertexMode = new QCheckBox("Fast rendering", pRender);
        cbVertexMode->setObjectName("cbVertexMode");
        v->addWidget(cbVertexMode);
        v->addWidget(WrappedLabel("In case your PC is slow in rendering the scan, you can disable  the dynamic  "
                                  "rendering here",
                                  pRender));
        cbDynamic = new QCheckBox("Dynamic rendering", pRender);
        cbDynamic->setObjectName("cbDynamic");
        v->addWidget(cbDynamic);
        v->addStretch();
    }
    pcViewSettings->addTab(pRender, "Rendering");

    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    // With auto-default off here and on Help, Enter goes to OK even while one of these buttons has
    // the focus.
    CancelBtn->setAutoDefault(false);
    butHelp = new QPushButton("Help", this);
    butHelp->setObjectName("butHelp");
    butHelp->setAutoDefault(false);
    auto* strip = new QHBoxLayout;
    strip->addStretch();
    strip->addWidget(OKBtn);
    strip->addWidget(CancelBtn);
    strip->addWidget(butHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(pcViewSettings);
    main->addLayout(strip);

    connect(cbVertexMode, &QCheckBox::toggled, this, [this] { cbVertexModeClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // Goes straight to the base class, since there is nothing to undo: the controls write to View
    // only in OKBtnClick.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(butHelp, &QPushButton::clicked, this, [this] { butHelpClick(); });
}

// Fills the controls before the base class handles the event, and afresh at each showing, so
// entries from a cancelled visit do not come back.
void TfrmViewSettings::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfrmViewSettings::FormShow()
{
    // A byte copy of the whole record, which is valid only while VIEW stays trivially copyable; a
    // std::string member, for example, would break it. OKBtnClick relies on this copy as the state
    // the user was shown.
    std::memcpy(&m_copy, &View, sizeof(VIEW));
    const QString unit = UnitText();
    lblMajor->setText("Major line every" + unit);
    lblMinor->setText("Minor line every" + unit);
    lblAxisLength->setText("Axis length" + unit);

    cbShowGrid->setChecked(m_copy.ShowGrid != 0);
    // These texts are kept exactly as they go into the edits, because ReadLength tells an
    // untouched entry from an edited one by comparing with them.
    m_shownMajor = QString::fromStdString(FormatLength(m_copy.GridMajor));
    m_shownMinor = QString::fromStdString(FormatLength(m_copy.GridMinor));
    m_shownAxis = QString::fromStdString(FormatLength(m_copy.AxisLength));
    edMajor->setText(m_shownMajor);
    edMinor->setText(m_shownMinor);
    cbShowAxis->setChecked(m_copy.ShowAxis != 0);
    edAxisLength->setText(m_shownAxis);
    cbBoundingCylinder->setChecked(m_copy.ShowBoundingCylinder != 0);

    lblGlVersion->setText("OpenGL version: " + FieldText(m_copy.GlVersion, sizeof m_copy.GlVersion));
    lblGluVersion->setText("Glu version: " + FieldText(m_copy.GluVersion, sizeof m_copy.GluVersion));
    // Any shade model other than VIEW_SMOOTH counts as flat and is written back as VIEW_FLAT by
    // OK.
    rbGouraud->setChecked(m_copy.ShadeModel == VIEW_SMOOTH);
    rbFlat->setChecked(m_copy.ShadeModel != VIEW_SMOOTH);

    cbRawstock->setChecked(m_copy.ShowRawstock != 0);
    cbStopDiameter->setChecked(m_copy.ShowStopDiameter != 0);
    cbVertexMode->setChecked(m_copy.FastRendering != 0);
    cbDynamic->setChecked(m_copy.DynamicRendering != 0);
    // toggled is sent only when the check mark changes, so the enabled state of "Dynamic
    // rendering" is set here for the case where the mark was already right.
    cbVertexModeClick();
    pcViewSettings->setCurrentIndex(0);
}

// Only disables the box and leaves its mark, so switching fast rendering off and on again before
// OK keeps the user's choice.
void TfrmViewSettings::cbVertexModeClick() { cbDynamic->setEnabled(cbVertexMode->isChecked()); }

// Works in three steps: bring back the settings as shown, check the three lengths, write the
// controls to View. A failed check leaves before the third step with the dialog still open; m_copy
// and the shown texts are unchanged, so the user can correct the entry and press OK again.
void TfrmViewSettings::OKBtnClick()
{
    // The record as it was shown: the settings it keeps come back, its run-time state stays.
    CopyViewSettings(View, m_copy);

    // Every entry is checked before anything is stored.
    double major = 0.0, minor = 0.0, length = 0.0;
    // The lengths are checked in the order major, minor, axis, and the first bad one ends the
    // attempt. With 0 for both major and minor, only the message about major appears.
    if (!ReadLength(edMajor, m_shownMajor, m_copy.GridMajor, major)) {
        ErrorMessage("Major must be >0");
        edMajor->setFocus();
        return;
    }
    if (!ReadLength(edMinor, m_shownMinor, m_copy.GridMinor, minor)) {
        ErrorMessage("Minor must be >0");
        edMinor->setFocus();
        return;
    }
    // The record keeps this length as a float, so it is tested again after narrowing: 1e-50 is
    // above 0 as a double but becomes 0 as a float, and 1e39 is finite as a double but too large
    // for a float.
    if (!ReadLength(edAxisLength, m_shownAxis, m_copy.AxisLength, length) ||
        static_cast<float>(length) <= 0.0f || !std::isfinite(static_cast<float>(length))) {
        ErrorMessage("Axis length must be >0");
        edAxisLength->setFocus();
        return;
    }

    // From here on nothing can fail, so the record takes either all of the entries or, after a
    // failed check, none of them.
    View.ShowGrid = cbShowGrid->isChecked() ? 1 : 0;
    View.GridMajor = major;
    View.GridMinor = minor;
    View.ShowAxis = cbShowAxis->isChecked() ? 1 : 0;
    const float axisLength = static_cast<float>(length);
    // An exact comparison is right here: an untouched entry yields the stored float, and going
    // from float to double and back loses nothing, so the glyph is rebuilt only for a real change.
    if (axisLength != View.AxisLength) {
        View.AxisLength = axisLength;
        // Counts each change of the length, also when WithViewContext finds no usable context and
        // rebuilds nothing.
        ++m_glyphRebuilds;
        // BuildWorldAxisGlyph takes no length, so View.AxisLength has to be set before this call.
        // The old glyph is released first, and both steps run under the same context.
        WithViewContext([] {
            ReleaseWorldAxisGlyph();
            BuildWorldAxisGlyph();
        });
    }
    View.ShowBoundingCylinder = cbBoundingCylinder->isChecked() ? 1 : 0;
    View.ShadeModel = rbFlat->isChecked() ? VIEW_FLAT : VIEW_SMOOTH; // the next frame sets it
    View.ShowRawstock = cbRawstock->isChecked() ? 1 : 0;
    View.ShowStopDiameter = cbStopDiameter->isChecked() ? 1 : 0;
    View.FastRendering = cbVertexMode->isChecked() ? 1 : 0;
    // A disabled box can still be checked, so its mark alone is not enough: with "Dynamic
    // rendering" ticked and "Fast rendering" not, 0 is stored.
    View.DynamicRendering = cbVertexMode->isChecked() && cbDynamic->isChecked() ? 1 : 0;
    ::RequestRedraw();
    accept();
}

// Changes neither View nor the entries and leaves the dialog open, so OK and Cancel work as before
// once the help has been read.
void TfrmViewSettings::butHelpClick()
{
    OpenHelpFile("ViewSettings.htm", (ProgramFolder() + "Html Files").c_str());
}
