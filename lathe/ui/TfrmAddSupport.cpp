/*
 * Edits the two support cylinders of the shared Support block through a modal form. Each show
 * copies Support into the controls, with the stored radii turned into diameters, and while the
 * form is open the check boxes drive the small picture through their toggled signals. OK reads all
 * six entries before it writes anything back, then has the main window services update the
 * supports and closes. Support holds millimetres; the text passes through the unit-aware format
 * and parse functions on its way in and out.
 */
#include "lathe/ui/TfrmAddSupport.h"

#include "appstate/MainWindowServices.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Units.h"
#include "lathe/Addsupportform.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The unit behind a length label.
const char* UnitText()
{
    return MetricUnits ? " [mm]" : " [\"]";
}

QLineEdit* MakeEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMinimumWidth(80);
    return e;
}

} // namespace

// ---- Picture ---------------------------------------------------------------------------------

TSupportPicture::TSupportPicture(QWidget* parent) : QWidget(parent)
{
    // The minimum equals the size hint, and the fixed policy keeps the layout from stretching the
    // picture beyond it.
    setMinimumSize(90, 150);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TSupportPicture::SetState(int state)
{
    // An unchanged state needs no repaint. Otherwise update() only queues one, and paintEvent
    // reads m_state when the event loop gets there.
    if (state == m_state)
        return;
    m_state = state;
    update();
}

void TSupportPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int w = width(), h = height();
    // The scan in the middle third, the supports reaching into it from above and below.
    const QRect scan(w / 6, h / 3, w * 2 / 3, h / 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 160, 160));
    p.drawRoundedRect(scan, 8, 8);
    const QColor blue(0, 128, 255);
    const int sw = w / 3;
    // The bits are tested separately, so state 3 draws both bars. At 90 by 150 the scan spans y 50
    // to 100 and sw is 30. The upper bar starts at 4 and is 50 + 12 - 4 = 58 high, so it ends at
    // 62, 12 pixels inside the scan. The lower bar runs from 88 to 146, which leaves the same 4
    // pixel margin.
    if (m_state & 1)
        p.fillRect(QRect((w - sw) / 2, 4, sw, h / 3 + h / 12 - 4), blue);
    if (m_state & 2)
        p.fillRect(QRect((w - sw) / 2, h * 2 / 3 - h / 12, sw, h / 3 + h / 12 - 4), blue);
}

// ---- Dialog ----------------------------------------------------------------------------------

TfrmAddSupport::TfrmAddSupport(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmAddSupport");
    setWindowTitle("Add Support");
    setWindowFlags(windowFlags() | Qt::Tool);
    setModal(true);

    // Builds one support's group box. The widget pointers are passed by reference so that the call
    // fills the dialog's own members, and the same code serves the upper and the lower support.
    auto makeGroup = [this](const char* title, const char* check, QGroupBox*& group, QCheckBox*& box,
                            QLabel*& lOut, QLabel*& lIn, QLabel*& lDia, QLineEdit*& eOut, QLineEdit*& eIn,
                            QLineEdit*& eDia, const char* outName, const char* prefix) {
        group = new QGroupBox(title, this);
        auto* grid = new QGridLayout(group);
        box = new QCheckBox(check, group);
        grid->addWidget(box, 0, 0, 1, 2);
        // The labels stay empty here; FormShow writes their text with the unit that is current at
        // each show.
        lOut = new QLabel(group);
        lIn = new QLabel(group);
        lDia = new QLabel(group);
        lOut->setObjectName(QString(prefix) + "OutsideLabel");
        eOut = MakeEdit(outName, group);
        // The temporary string lives until the call returns, and setObjectName keeps its own copy
        // of the name.
        eIn = MakeEdit((std::string(prefix) + "Inside").c_str(), group);
        eDia = MakeEdit((std::string(prefix) + "Diameter").c_str(), group);
        lOut->setBuddy(eOut);
        lIn->setBuddy(eIn);
        lDia->setBuddy(eDia);
        grid->addWidget(lOut, 1, 0);
        grid->addWidget(eOut, 1, 1);
        grid->addWidget(lIn, 2, 0);
        grid->addWidget(eIn, 2, 1);
        grid->addWidget(lDia, 3, 0);
        grid->addWidget(eDia, 3, 1);
    };
    makeGroup("Upper support", "Upper support", gbUpper, cbUpper, lblUpOutside, lblUpInside, lblUpDiameter,
              edUpOutside, edUpInside, edUpDiameter, "edUpOutside", "edUp");
    makeGroup("Lower support", "Lower support", gbLower, cbLower, lblLoOutside, lblLoInside, lblLoDiameter,
              edLoOutside, edLoInside, edLoDiameter, "edLoOutside", "edLo");
    cbUpper->setObjectName("cbUpper");
    cbLower->setObjectName("cbLower");

    lblNote = new QLabel("Add a cylindrical support to the scan", this);
    imgSupports = new TSupportPicture(this);
    imgSupports->setObjectName("imgSupports");
    butOK = new QPushButton("OK", this);
    butOK->setObjectName("butOK");
    butOK->setDefault(true);
    butCancel = new QPushButton("Cancel", this);
    butCancel->setObjectName("butCancel");

    auto* groups = new QVBoxLayout;
    groups->addWidget(gbUpper);
    groups->addWidget(gbLower);
    auto* top = new QHBoxLayout;
    top->addLayout(groups);
    top->addWidget(imgSupports, 0, Qt::AlignCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(butOK);
    buttons->addWidget(butCancel);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lblNote);
    main->addLayout(top);
    main->addLayout(buttons);

    // toggled also fires when code changes the box, so the picture follows FormShow as well as the
    // user's clicks.
    connect(cbUpper, &QCheckBox::toggled, this, [this] { UpdatePicture(); });
    connect(cbLower, &QCheckBox::toggled, this, [this] { UpdatePicture(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmAddSupport::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfrmAddSupport::FormShow()
{
    const QString unit = UnitText();
    lblUpOutside->setText("Above scan" + unit);
    lblUpInside->setText("Inside scan" + unit);
    lblUpDiameter->setText("Diameter" + unit);
    lblLoOutside->setText("Below scan" + unit);
    lblLoInside->setText("Inside scan" + unit);
    lblLoDiameter->setText("Diameter" + unit);

    const T_SUPPORTCYL up = Support.upper, lo = Support.lower;
    cbUpper->setChecked(up.on != 0);
    cbLower->setChecked(lo.on != 0);
    edUpOutside->setText(QString::fromStdString(FormatLength(up.outside)));
    edUpInside->setText(QString::fromStdString(FormatLength(up.inside)));
    // The record holds a radius and the form shows a diameter: a radius of 5 mm appears as 10 mm,
    // and butOKClick halves it again.
    edUpDiameter->setText(QString::fromStdString(FormatLength(2.0 * up.radius)));
    edLoOutside->setText(QString::fromStdString(FormatLength(lo.outside)));
    edLoInside->setText(QString::fromStdString(FormatLength(lo.inside)));
    edLoDiameter->setText(QString::fromStdString(FormatLength(2.0 * lo.radius)));
    // setChecked emits toggled only on a change, so the picture is set here for boxes that already
    // had the right state.
    UpdatePicture();
}

void TfrmAddSupport::UpdatePicture()
{
    // Upper gives 1 and lower gives 2, so both together give 3, the codes SetState expects.
    imgSupports->SetState((cbUpper->isChecked() ? 1 : 0) | (cbLower->isChecked() ? 2 : 0));
}

bool TfrmAddSupport::ReadNumberText(const std::string& text, double& value)
{
    return ParseEntryNumber(text, value);
}

void TfrmAddSupport::butOKClick()
{
    struct Entry {
        QLineEdit* edit;
        const char* name;
        const char* group;
        double mm;
    };
    // The order matters: the storing code below picks the values by index, 0 to 2 for the upper
    // and 3 to 5 for the lower support.
    Entry entries[6] = {
        {edUpOutside, "Above scan", "Upper support", 0.0}, {edUpInside, "Inside scan", "Upper support", 0.0},
        {edUpDiameter, "Diameter", "Upper support", 0.0},  {edLoOutside, "Below scan", "Lower support", 0.0},
        {edLoInside, "Inside scan", "Lower support", 0.0}, {edLoDiameter, "Diameter", "Lower support", 0.0},
    };
    // Every entry must be a number, even that of a support that is switched off. The first bad one
    // gets the focus with its text selected, and the return leaves Support untouched because
    // nothing has been stored yet.
    for (Entry& en : entries) {
        const std::string text = en.edit->text().toStdString();
        double v = 0.0;
        if (!ReadNumberText(text, v)) {
            ErrorMessage("\"%s\" is not a number.\n\nPlease enter a length for \"%s\" of the %s.", text.c_str(),
                         en.name, en.group);
            en.edit->setFocus();
            en.edit->selectAll();
            return;
        }
        // Negative entries count as their size.
        en.mm = std::fabs(ParseLength(text));
    }

    Support.upper.on = cbUpper->isChecked() ? 1 : 0;
    Support.lower.on = cbLower->isChecked() ? 1 : 0;
    Support.upper.outside = entries[0].mm;
    Support.upper.inside = entries[1].mm;
    Support.upper.radius = entries[2].mm / 2.0;
    Support.lower.outside = entries[3].mm;
    Support.lower.inside = entries[4].mm;
    Support.lower.radius = entries[5].mm / 2.0;
    // This comes after the storing so that the update finds the new sizes. Without services the
    // values are still kept and the dialog closes.
    if (IMainWindowServices* services = MainServices())
        services->UpdateSupports(services->CurrentScan());
    accept();
}
