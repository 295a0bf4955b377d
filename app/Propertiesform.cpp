/*
 * Shows the measurements of the current scan and its rawstock as rows of text in a modal dialog.
 * Each show event runs FormShow, which empties the list and refills it from PropertyLines. That
 * function works only from the scan and tool record passed to it, plus the global unit setting, so
 * it needs no dialog.
 */
#include "app/Propertiesform.h"

#include "TriMesh/CTriangleMesh.h"
#include "app/Document.h"
#include "core/Units.h"
#include "lathe/Cnc.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds no unit text; callers append it once per row.
std::string L(double mm)
{
    return FormatLength(mm);
}

// "  X:..  Y:..  Z:.." + unit after a lead text.
std::string Triple(const char* lead, const CVec3& v, const std::string& unit)
{
    return std::string(lead) + "X:" + L(v.x) + "  Y:" + L(v.y) + "  Z:" + L(v.z) + unit;
}

} // namespace

TfrmProperties::TfrmProperties(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmProperties");
    setWindowTitle("Properties");
    setWindowFlags(windowFlags() | Qt::Tool);
    setModal(true);
    resize(344, 184);

    // The dialog is the parent of both widgets and deletes them with itself.
    lbProperties = new QListWidget(this);
    lbProperties->setObjectName("lbProperties");
    QPalette pal = lbProperties->palette();
    pal.setColor(QPalette::Base, Qt::white);
    lbProperties->setPalette(pal);
    butClose = new QPushButton("Close", this);
    butClose->setObjectName("butClose");
    connect(butClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* strip = new QHBoxLayout;
    strip->addStretch();
    strip->addWidget(butClose);
    auto* main = new QVBoxLayout(this);
    main->addWidget(lbProperties);
    main->addLayout(strip);
}

void TfrmProperties::showEvent(QShowEvent* event)
{
    // Filled before the base class handles the event, so the rows are current when the dialog
    // appears.
    FormShow();
    QDialog::showEvent(event);
}

void TfrmProperties::FormShow()
{
    // Cleared before the scan is tested, so without a scan the list is empty instead of showing
    // old values.
    lbProperties->clear();
    if (CurrentScan == nullptr)
        return;
    for (const std::string& line : PropertyLines(*CurrentScan, CncRecord))
        lbProperties->addItem(QString::fromStdString(line));
}

std::vector<std::string> TfrmProperties::PropertyLines(const CTriangleMesh& scan, const PARM& tool)
{
    const std::string unit = MetricUnits ? " mm" : " \"";
    const CVec3 lo = scan.GetBoxMin(), hi = scan.GetBoxMax();
    // The x of the cylinder box's maximum serves as the radius and is doubled for each diameter
    // below.
    const double radius = scan.GetCylBoxMax().x;
    std::vector<std::string> lines;
    lines.push_back("Number of points :" + std::to_string(scan.VertexCount()));
    lines.push_back("Number of triangles :" + std::to_string(scan.FaceCount()));
    lines.emplace_back();
    lines.emplace_back("Scan dimensions:");
    lines.push_back(Triple("  Min  ", lo, unit));
    lines.push_back(Triple("  Max  ", hi, unit));
    lines.push_back(Triple("  Dimensions  ", hi - lo, unit));
    lines.push_back("  Diameter: " + L(2.0 * radius) + unit);
    lines.emplace_back();
    if (tool.boxStock) {
        // addX and addY are totals, split evenly over two sides: with x from -20 to 20 and addX
        // 10, the box runs from -25 to 25, 50 wide. Z gets no allowance.
        const double a = tool.addX / 2.0, b = tool.addY / 2.0;
        const CVec3 smin(lo.x - a, lo.y - b, lo.z), smax(hi.x + a, hi.y + b, hi.z);
        lines.emplace_back("Box Rawstock dimensions:");
        lines.push_back(Triple("  Min  ", smin, unit));
        lines.push_back(Triple("  Max  ", smax, unit));
        lines.push_back(Triple("  Dimensions  ", smax - smin, unit));
    } else {
        // The allowance is added to the radius, so the diameter grows by twice as much: radius 20
        // and allowance 3 give 46.
        const double r = tool.stockAllowance;
        lines.emplace_back("Cylindrical Rawstock dimensions:");
        lines.push_back("  Diameter: " + L((radius + r) * 2.0) + unit);
        lines.push_back("    Height: " + L(hi.z - lo.z) + unit);
    }
    return lines;
}
