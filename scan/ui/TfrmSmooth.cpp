/*
 * Keeps a slider, an edit and a smoothing factor in step, and smooths the current scan with that
 * factor on OK. Showing the dialog turns the stored factor into a percentage and puts it on the
 * slider. The slider's handler is the one place that sets label and factor; the edit's handler
 * only tidies its own text and moves the slider, so typed and dragged values take the same path.
 */
#include "scan/ui/TfrmSmooth.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/MainWindowServices.h"
#include "appstate/VIEW.h"
#include "core/Diverse.h"
#include "core/Reg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <string>

namespace {

// The leading integer of the text (blanks and a sign allowed before the digits); 0 without
// digits. Very long numbers saturate instead of overflowing.
long long LeadingInteger(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The test keeps n below 10,000,000,000, which fits a long long; further digits are passed
        // over without being added.
        if (n < 1000000000LL) n = n * 10 + (text[i] - '0');
    }
    return negative ? -n : n;
}

} // namespace

TfrmSmooth::TfrmSmooth(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmSmooth");
    setWindowTitle("Smooth");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    lblText = new QLabel("Smooth scan", this);
    lblSmooth = new QLabel(this);
    edSmooth = new QLineEdit(this);
    edSmooth->setMaximumWidth(60);
    tbSmooth = new QSlider(Qt::Horizontal, this);
    tbSmooth->setRange(1, 100);
    tbSmooth->setMinimumWidth(200);
    lblLess = new QLabel("Less", this);
    lblMore = new QLabel("More", this);
    butOK = new QPushButton("OK", this);
    butCancel = new QPushButton("Cancel", this);
    butOK->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(lblText);
    top->addStretch();
    top->addWidget(lblSmooth);
    top->addWidget(edSmooth);
    auto* bar = new QHBoxLayout;
    bar->addWidget(lblLess);
    bar->addWidget(tbSmooth, 1);
    bar->addWidget(lblMore);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(butOK);
    buttons->addWidget(butCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(bar);
    main->addLayout(buttons);

    connect(tbSmooth, &QSlider::valueChanged, this, [this] { tbSmoothChange(); });
    connect(edSmooth, &QLineEdit::textChanged, this, [this] { edSmoothChange(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSmooth::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; reloading then would discard the strength being chosen.
    if (!event->spontaneous()) FormShow();
}

void TfrmSmooth::FormShow()
{
    double f = RegGet(RegKeys::SmoothFactor);
    if (!std::isfinite(f)) f = RegKeys::SmoothFactor.def;
    const double p = std::trunc(100.0 - f * 100.0);
    // A stored factor of 1 gives 0 and is raised to 1; a negative factor gives more than 100 and
    // is lowered to 100.
    tbSmooth->setValue(static_cast<int>(std::fmin(std::fmax(p, 1.0), 100.0)));
    // The slider sends no signal when its value stays the same, so this call makes sure label,
    // factor and edit are filled in any case.
    tbSmoothChange();
}

void TfrmSmooth::tbSmoothChange()
{
    const int p = tbSmooth->value();
    lblSmooth->setText(QString::number(p) + " %");
    // Strength 75 gives the factor 0.25, 100 gives 0 and 1 gives 0.99.
    m_factor = (100 - p) * 0.01;
    const QString text = QString::fromStdString(DoubleToText(std::round(100.0 - m_factor * 100.0)));
    // Setting the text would put the cursor at the end, so a matching text is left alone while the
    // user types.
    if (edSmooth->text() != text) edSmooth->setText(text);
}

void TfrmSmooth::edSmoothChange()
{
    // The setText below sends textChanged again; the flag ends that nested call at once.
    if (m_inEditChange) return;
    m_inEditChange = true;
    long long n = LeadingInteger(edSmooth->text().toStdString());
    // Text without digits and negative numbers become 1, "250" becomes 100 and "007" is rewritten
    // as "7".
    if (n <= 0) n = 1;
    if (n > 100) n = 100;
    const QString text = QString::number(n);
    if (edSmooth->text() != text) edSmooth->setText(text);
    m_inEditChange = false;
    tbSmooth->setValue(static_cast<int>(n));   // runs tbSmoothChange when the position moves
}

void TfrmSmooth::butOKClick()
{
    IMainWindowServices* services = MainServices();
    CTriangleMesh* scan = services ? services->CurrentScan() : nullptr;
    if (scan) {
        RegSet(RegKeys::SmoothFactor, m_factor);
        View.PickingEnabled = 0;
        // The result is kept until picking is on again, so that a refused smoothing cannot leave
        // it switched off.
        const bool smoothed = scan->Smooth(m_factor);
        View.PickingEnabled = 1;
        // A result beyond the coordinate limit is refused with its message: the scan stays as it
        // was and the window stays open for another strength or Cancel.
        if (!smoothed) return;
        services->RequestRedraw();
    }
    accept();
}
