/*
 * Asks for the options of a cylinder scan import and passes them on through the global
 * ImportOptions. Showing the dialog loads the controls from the stored settings, so ticks left
 * behind by a cancelled run do not come back. butOKClick is the one place that writes, to
 * ImportOptions and to the settings alike, while Cancel goes straight to QDialog::reject. The
 * angle is never refused with a message: a value that is not finite becomes 0.
 */
#include "scan/ui/TfrmCYLImportOptions.h"

#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Reg.h"
#include "scan/Scanfile.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

TfrmCYLImportOptions::TfrmCYLImportOptions(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmCYLImportOptions");
    setWindowTitle("CYL Import options");
    setWindowFlags(windowFlags() | Qt::Tool);
    setModal(true);

    auto box = [this](const char* name, const char* caption, const char* hint) {
        auto* b = new QCheckBox(caption, this);
        b->setObjectName(name);
        if (*hint)
            b->setToolTip(hint);
        return b;
    };
    cbDelSec = box("cbDelSec", "Delete every second scan section",
                   "In case of huge files you can delete every second scan section");
    cbKappa = box("cbKappa", "Reduce points in section based on curvature",
                  "Before loading the scan file you can reduce the number of points in a scan section "
                  "based on a curvature analysis");
    cbBacklash = box("cbBacklash", "Backlash compensation", "");
    cbUnRoll = box("cbUnRoll", "Unroll CYL scan", "You can flat out a CYL file");
    // Hidden, but still part of the flow: FormShow loads it and butOKClick writes it back, so the
    // stored value passes through unchanged and reaches ImportOptions.
    cbUnRoll->setVisible(false);
    lblBacklash = new QLabel("Backlash [deg]", this);
    lblBacklash->setObjectName("lblBacklash");
    edBacklash = new QLineEdit(this);
    edBacklash->setObjectName("edBacklash");
    edBacklash->setMinimumWidth(80);
    lblBacklash->setBuddy(edBacklash);

    butOK = new QPushButton("OK", this);
    butOK->setObjectName("butOK");
    // Enter in the angle field therefore presses OK.
    butOK->setDefault(true);
    butCancel = new QPushButton("Cancel", this);
    butCancel->setObjectName("butCancel");
    butHelp = new QPushButton("Help", this);
    butHelp->setObjectName("butHelp");

    auto* backlash = new QHBoxLayout;
    backlash->addSpacing(20);
    backlash->addWidget(lblBacklash);
    backlash->addWidget(edBacklash);
    backlash->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(butOK);
    buttons->addWidget(butCancel);
    buttons->addWidget(butHelp);
    auto* main = new QVBoxLayout(this);
    main->addWidget(cbDelSec);
    main->addWidget(cbKappa);
    main->addWidget(cbBacklash);
    main->addLayout(backlash);
    main->addWidget(cbUnRoll);
    main->addLayout(buttons);

    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(butHelp, &QPushButton::clicked, this, [this] { butHelpClick(); });
}

void TfrmCYLImportOptions::showEvent(QShowEvent* event)
{
    FormShow();
    // The base class may position the dialog itself, so the centring has to follow it. With the
    // parent's centre at (800, 500) and a dialog of 400 by 200, whose own centre is (199, 99), the
    // dialog moves to (601, 401).
    QDialog::showEvent(event);
    // Centred on the window that shows it.
    if (QWidget* p = parentWidget())
        move(p->window()->frameGeometry().center() - rect().center());
}

void TfrmCYLImportOptions::FormShow()
{
    cbDelSec->setChecked(RegGet(RegKeys::ImportDelSec));
    cbKappa->setChecked(RegGet(RegKeys::ImportKappa));
    cbBacklash->setChecked(RegGet(RegKeys::ImportBacklash));
    cbUnRoll->setChecked(RegGet(RegKeys::ImportUnRoll));
    lblBacklash->setText("Backlash [deg]");
    edBacklash->setText(QString::fromStdString(DoubleToText(RegGet(RegKeys::ImportBacklashCyl))));
}

void TfrmCYLImportOptions::butOKClick()
{
    ImportOptions.DeleteEverySecondSection = cbDelSec->isChecked();
    ImportOptions.ReducePoints = cbKappa->isChecked();
    ImportOptions.Backlash = cbBacklash->isChecked();
    const std::string text = edBacklash->text().toStdString();
    // The text is handed over as a zero-terminated buffer of its own. An empty field gives a
    // buffer with just the terminator, so data() still points at a valid string.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    double a = BufferToDouble(buffer.data());
    // Checked before either use, as an infinite or NaN angle would go into the settings too and
    // return at the next show.
    if (!std::isfinite(a))
        a = 0.0; // like any other text that is no usable number
    ImportOptions.BacklashAngle = a;
    RegSet(RegKeys::ImportBacklashCyl, a);
    ImportOptions.UnRoll = cbUnRoll->isChecked();
    RegSet(RegKeys::ImportDelSec, cbDelSec->isChecked());
    RegSet(RegKeys::ImportKappa, cbKappa->isChecked());
    RegSet(RegKeys::ImportBacklash, cbBacklash->isChecked());
    RegSet(RegKeys::ImportUnRoll, cbUnRoll->isChecked());
    accept();
}

void TfrmCYLImportOptions::butHelpClick()
{
    // The folder name is appended as it stands, so ProgramFolder() has to end with a separator.
    // The joined string is a temporary that lives until the call returns, which keeps c_str()
    // valid for it.
    OpenHelpFile("CYL_Import_Options.htm", (ProgramFolder() + "Html Files").c_str());
}
