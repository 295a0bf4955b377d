/*
 * Builds a modal tabbed dialog and moves values between its controls and the program's live state.
 * The constructor lays out the pages and connects the signals; each show event then runs FormShow,
 * which reads MetricUnits, the View record and the stored settings into the controls. butOKClick
 * makes the opposite trip, so a new setting needs a line in both. MetricUnits is the one value
 * written before OK, by the units list, so FormShow keeps a copy of it for reject() and raises
 * m_filling while it sets the controls.
 */
#include "app/TfrmSettings.h"

#include "appstate/VIEW.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Reg.h"
#include "core/Units.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The unnamed namespace keeps this helper from clashing at link time with the function of the same
// name in TfrmViewSettings.cpp.
QLabel* WrappedLabel(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    // Without word wrap a long hint would ask for the width of its longest line and stretch the
    // dialog.
    l->setWordWrap(true);
    return l;
}

// An edit's number: "," or "." as decimal separator; a text that is not a (finite) number is 0.
double EditNumber(const QLineEdit* edit)
{
    const double v = TextToDouble(edit->text().toStdString());
    // The finite test keeps an infinity or a NaN out of the stored settings.
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

// Creates the widgets page by page and connects the signals last. The processor line and the list
// of jobs stay empty here, because FormShow fills them at each showing.
TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmSettings");
    setWindowTitle("Settings");
    setWindowFlags(windowFlags() | Qt::Tool);
    setModal(true);
    resize(483, 290);

    pcSettings = new QTabWidget(this);
    pcSettings->setObjectName("pcSettings");
    // Every tab title shows whole: no shortened titles and no scroll arrows, so the tab bar asks
    // for its full width and the dialog is made at least that wide.
    pcSettings->setElideMode(Qt::ElideNone);
    pcSettings->setUsesScrollButtons(false);

    // Units
    auto* pUnits = new QWidget;
    {
        auto* v = new QVBoxLayout(pUnits);
        v->addWidget(WrappedLabel("Display units in millimeters or inches", pUnits));
        cbUnits = new QComboBox(pUnits);
        cbUnits->setObjectName("cbUnits");
        cbUnits->addItem("Millimeters [mm]");
        cbUnits->addItem("Imperial [\"]");
        v->addWidget(cbUnits);
        v->addStretch();
    }
    // The page was made without a parent; addTab hands it to the tab widget, which from then on
    // owns it with everything on it. The same holds for the pages below.
    pcSettings->addTab(pUnits, "Units");

    // Memory
    auto* pMemory = new QWidget;
    {
        auto* v = new QVBoxLayout(pMemory);
        v->addWidget(WrappedLabel("If you don't have enough memory in your PC, you can lower memory  consumption "
                                  "by disabling features",
                                  pMemory));
        v->addWidget(WrappedLabel("Undo last modification", pMemory));
        cbUndo = new QCheckBox("Undo possible", pMemory);
        cbUndo->setObjectName("cbUndo");
        v->addWidget(cbUndo);
        v->addStretch();
    }
    pcSettings->addTab(pMemory, "Memory");

    // Keyboard shortcut
    auto* pShortcut = new QWidget;
    {
        auto* g = new QGridLayout(pShortcut);
        rbShortcutA = new QRadioButton("Shortcut A", pShortcut);
        rbShortcutA->setObjectName("rbShortcutA");
        rbShortcutB = new QRadioButton("Shortcut B", pShortcut);
        rbShortcutB->setObjectName("rbShortcutB");
        // The two schemes exclude each other through this group. The wheel buttons further down
        // have the zoom box as their parent and exclude each other as its children, so a choice in
        // one pair leaves the other pair alone.
        auto* schemes = new QButtonGroup(pShortcut);
        schemes->addButton(rbShortcutA);
        schemes->addButton(rbShortcutB);
        g->addWidget(rbShortcutA, 0, 0);
        g->addWidget(WrappedLabel("Rotate view: Ctrl+Left mouse button", pShortcut), 1, 0);
        g->addWidget(WrappedLabel("Pan view: Shift + Left mouse button", pShortcut), 2, 0);
        g->addWidget(rbShortcutB, 0, 1);
        g->addWidget(WrappedLabel("Rotate view: Middle mouse button", pShortcut), 1, 1);
        g->addWidget(WrappedLabel("Pan view: Ctrl+ Middle mouse button", pShortcut), 2, 1);
        auto* zoom = new QGroupBox("Zoom in", pShortcut);
        auto* zv = new QHBoxLayout(zoom);
        rbWheelDown = new QRadioButton("Mouse wheel down", zoom);
        rbWheelDown->setObjectName("rbWheelDown");
        rbWheelUp = new QRadioButton("Mouse wheel up", zoom);
        rbWheelUp->setObjectName("rbWheelUp");
        zv->addWidget(rbWheelDown);
        zv->addWidget(rbWheelUp);
        g->addWidget(zoom, 3, 0, 1, 2);
    }
    pcSettings->addTab(pShortcut, "Keyboard shortcut");

    // Import scale
    auto* pScale = new QWidget;
    {
        auto* g = new QGridLayout(pScale);
        g->addWidget(WrappedLabel("During import you can scale up the geometry with a factor depending of the size of "
                                  "the scan. This is useful in case the file contains no information about units. ",
                                  pScale),
                     0, 0, 1, 2);
        cbScale = new QCheckBox("Scale import", pScale);
        cbScale->setObjectName("cbScale");
        cbScaleAsk = new QCheckBox("Ask every time", pScale);
        cbScaleAsk->setObjectName("cbScaleAsk");
        g->addWidget(cbScale, 1, 0);
        g->addWidget(cbScaleAsk, 1, 1);
        lblLessThan = new QLabel("Scale if diagonal is less than", pScale);
        edLessThan = new QLineEdit(pScale);
        edLessThan->setObjectName("edLessThan");
        lblLessThan->setBuddy(edLessThan);
        lblFactor = new QLabel("With a factor of", pScale);
        edFactor = new QLineEdit(pScale);
        edFactor->setObjectName("edFactor");
        lblFactor->setBuddy(edFactor);
        g->addWidget(lblLessThan, 2, 0);
        g->addWidget(edLessThan, 2, 1);
        g->addWidget(lblFactor, 3, 0);
        g->addWidget(edFactor, 3, 1);
        // The empty row 4 takes the spare height, so the rows above it stay together at the top.
        g->setRowStretch(4, 1);
    }
    pcSettings->addTab(pScale, "Import scale");

    // Multi-core processing
    auto* pTasks = new QWidget;
    {
        auto* v = new QVBoxLayout(pTasks);
        v->addWidget(WrappedLabel("If your PC has a multi-core processor you can speed up the tool path calculation "
                                  "with a factor of 2 to 3 times. The Tool Path Calculation is implemented as a "
                                  "parallelized algorithm, so you can divide the job and  run them in parallel.",
                                  pTasks));
        v->addWidget(WrappedLabel("The optimal number of jobs seems to be 2 times the number of multi-core "
                                  "processors you have.  This will give you a 100% CPU usage !",
                                  pTasks));
        lblProcessors = new QLabel(pTasks);
        lblProcessors->setObjectName("lblProcessors");
        v->addWidget(lblProcessors);
        auto* h = new QHBoxLayout;
        h->addWidget(new QLabel("Run number of jobs in parallel", pTasks));
        cbTasks = new QComboBox(pTasks);
        cbTasks->setObjectName("cbTasks");
        h->addWidget(cbTasks);
        h->addStretch();
        v->addLayout(h);
        v->addStretch();
    }
    pcSettings->addTab(pTasks, "Multi-core processing");

    butOK = new QPushButton("OK", this);
    butOK->setObjectName("butOK");
    butOK->setDefault(true);
    butCancel = new QPushButton("Cancel", this);
    butCancel->setObjectName("butCancel");
    butHelp = new QPushButton("&Help", this);
    butHelp->setObjectName("butHelp");
    // Push buttons in a dialog are auto-default unless told otherwise, and would take Enter when
    // focused. With this off for Help and Cancel, Enter still means OK while one of them has the
    // focus.
    butHelp->setAutoDefault(false);
    butCancel->setAutoDefault(false);
    auto* strip = new QHBoxLayout;
    strip->addStretch();
    strip->addWidget(butOK);
    strip->addWidget(butCancel);
    strip->addWidget(butHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(pcSettings);
    main->addLayout(strip);

    // Connected only after the items are in the list: adding the first item moves the index from
    // -1 to 0, and with the signal already connected that would set MetricUnits to true whatever
    // the user had chosen.
    connect(cbUnits, &QComboBox::currentIndexChanged, this, [this] { cbUnitsChange(); });
    connect(cbScale, &QCheckBox::toggled, this, [this] { cbScaleClick(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
    connect(butHelp, &QPushButton::clicked, this, [this] { butHelpClick(); });
}

// The controls are filled before the base class handles the event. As this runs at each showing,
// entries left over from a cancelled visit are replaced by the current values.
void TfrmSettings::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfrmSettings::FormShow()
{
    // While this is set, cbUnitsChange ignores the index changes made by the filling itself, so
    // only a choice made by the user reaches MetricUnits. It has to be cleared again at the end,
    // or the units list would have no effect until OK.
    m_filling = true;
    // Must be taken before the user can touch the list, since from then on MetricUnits may already
    // hold the new choice.
    m_keptMetric = MetricUnits;
    cbUnits->setCurrentIndex(MetricUnits ? 0 : 1);

    // Qt does not uncheck the checked button of an exclusive pair through setChecked(false); the
    // call that passes true does the work and clears its partner. Exactly one of the two calls
    // passes true, so the pair always ends in a definite state. A MouseScheme other than 1 shows
    // as A.
    rbShortcutB->setChecked(View.MouseScheme == 1);
    rbShortcutA->setChecked(View.MouseScheme != 1);
    const int32_t wheel = View.WheelFactor;
    // Only -1 counts as wheel up; a factor of 0 or 5 shows as wheel down and is written back as 1
    // by OK.
    rbWheelDown->setChecked(wheel != -1);
    rbWheelUp->setChecked(wheel == -1);

    cbUndo->setChecked(RegGet(RegKeys::Undo));
    cbScale->setChecked(RegGet(RegKeys::Scale));
    cbScaleAsk->setChecked(RegGet(RegKeys::ScaleAsk));
    // Shown as plain numbers and read back by EditNumber. Changing the units list does not refill
    // these two edits.
    edLessThan->setText(QString::fromStdString(DoubleToText(RegGet(RegKeys::ScaleLessThan))));
    edFactor->setText(QString::fromStdString(DoubleToText(RegGet(RegKeys::ScaleFactor))));
    // Called directly because toggled is sent only when the check mark changes: if the box was
    // already in the stored state, the labels and edits would otherwise keep their old enabled
    // state.
    cbScaleClick();

    const int processors = ProcessorCount();
    lblProcessors->setText(processors < 2 ? QString("Your PC has only 1 processor")
                                          : QString("Your PC has %1 multi-processors").arg(processors));
    // DefaultTaskCount() is both the length of the list and the upper limit for the stored count
    // below.
    const int most = DefaultTaskCount();
    cbTasks->clear();
    for (int i = 1; i <= most; ++i)
        cbTasks->addItem(QString::number(i));
    // A stored count of 0 or less leaves the list without a selection.
    const int selected = std::min(RegGetUseTask(), most) - 1;
    // With 4 entries, a stored 8 is cut to 4 and selects index 3, the entry "4"; a stored 0 gives
    // -1. The -1 has to be set explicitly, because the combo box selected its first item by itself
    // when that was added.
    cbTasks->setCurrentIndex(selected >= 0 ? selected : -1);
    pcSettings->setCurrentIndex(0);
    m_filling = false;
}

void TfrmSettings::cbUnitsChange()
{
    if (m_filling)
        return;
    MetricUnits = cbUnits->currentIndex() == 0;
}

// Changes only the enabled state. The texts and the "Ask every time" mark stay, and OK stores them
// even while they are disabled, so they are back when scaling is switched on again.
void TfrmSettings::cbScaleClick()
{
    const bool on = cbScale->isChecked();
    cbScaleAsk->setEnabled(on);
    lblLessThan->setEnabled(on);
    edLessThan->setEnabled(on);
    lblFactor->setEnabled(on);
    edFactor->setEnabled(on);
}

// Writes the live values first, then the stored settings, and closes last. There is no check that
// could refuse an entry, so OK always closes the dialog.
void TfrmSettings::butOKClick()
{
    MetricUnits = cbUnits->currentIndex() == 0;
    View.MouseScheme = rbShortcutB->isChecked() ? 1 : 0;
    View.WheelFactor = rbWheelDown->isChecked() ? 1 : -1;
    RegSet(RegKeys::Undo, cbUndo->isChecked());
    RegSet(RegKeys::Scale, cbScale->isChecked());
    RegSet(RegKeys::ScaleAsk, cbScaleAsk->isChecked());
    RegSet(RegKeys::ScaleLessThan, EditNumber(edLessThan));
    RegSet(RegKeys::ScaleFactor, EditNumber(edFactor));
    // The list starts at 1 while indexes start at 0: the entry "3" has index 2 and is stored as 3.
    // No selection is index -1 and is stored as 0.
    RegSetInt(RegKeys::UseTask, cbTasks->currentIndex() + 1);
    // The new units become the ones to keep, so a reject() that came later would not bring back
    // the units from before OK.
    m_keptMetric = MetricUnits;
    accept();
}

void TfrmSettings::butCancelClick() { reject(); }

// The units are put back here and not in butCancelClick, because Qt sends ESC and the close box to
// reject() without passing the button. Nothing else needs undoing: the other controls write
// nothing before OK.
void TfrmSettings::reject()
{
    MetricUnits = m_keptMetric;
    QDialog::reject();
}

void TfrmSettings::butHelpClick()
{
    // Nothing is put between the two parts of the path, so ProgramFolder() has to end with a
    // separator. The joined string is a temporary that lives until the call returns, so the
    // pointer must not be kept beyond it.
    OpenHelpFile("Settings.htm", (ProgramFolder() + "Html Files").c_str());
}
