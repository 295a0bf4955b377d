/*
 * Edits one tool and rawstock record, CncRecord, in a tabbed modal dialog. FormShow copies the
 * record into the widgets and keeps a backup; AcceptForm reads the widgets into a copy, checks it
 * and replaces the record only when the whole form passes, and reject puts the backup back. The
 * record holds millimetres and radii, while the edits show display units and often diameters, so
 * values are converted on both ways. A table of shapes decides which of four shared edits a tool
 * type uses, and reading, checking and display all follow its order. Import fills the form again
 * from a file, while export and saving the default accept the form first.
 */
#include "lathe/ui/Lathetoolsetup.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/MainWindowServices.h"
#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Execute.h"
#include "core/Reg.h"
#include "core/SafeFile.h"
#include "core/Units.h"
#include "lathe/ui/Dialogpictures.h"
#include "lathe/ui/RecordDialogLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

const char* const ImportFilter = "Velmarix Tool Definition File (*.CNC)|*.CNC";
const char* const ExportFilter = "Velmarix Tool Definition File (*.CNC)|*.CNC|";

// The tool types in the order of the drop-down list.
struct TOOLTYPE {
    char letter;
    const char* name;
};
// The position in this table is also the index in the drop-down list: the constructor adds the
// items in this order and SelectedType turns the index back into a letter. The ball-end mill
// stands first because index 0 is what FormShow selects for a letter that is not in the table.
const TOOLTYPE ToolTypes[] = {
    {'R', "Ball-end mill"},       {'U', "Bull Nose mill"},       {'E', "Flat-end mill"},
    {'V', "Conic Ball-end mill"}, {'W', "Conic Bull Nose mill"}, {'K', "Conic Flat-end mill"},
    {'I', "Engraving mill"},      {'S', "Saw blade"},            {'C', "Core Drill"},
};
constexpr int ToolTypeCount = sizeof ToolTypes / sizeof ToolTypes[0];

// The shape fields an edit shows; diameters are shown doubled.
enum ShapeField { fNone, fRadius, fSecond, fCorner, fWidth, fLength, fDepth };
// One labelled edit bound to one record field. The edit shows factor times the stored value, so a
// stored radius of 3 with factor 2 reads 6, and FormToTool divides by the same factor. A null
// label marks a slot that the tool type does not use.
struct SHAPEEDIT {
    const char* label;
    ShapeField field;
    double factor;
};
// The edits of one tool type, filled from the front. Loops over them may stop at the first null
// label, so there must be no gap between used slots.
struct SHAPE {
    char letter;
    SHAPEEDIT edits[4];
};
// The order within a row matters, because FormToTool checks the values by position. The tool
// radius comes first in each row; for 'W' the slots are then conical length, bottom radius and tip
// radius. Slots left out are zero-initialised, which gives them the null label that means unused.
// Note that fSecond is a tip radius for some types and half a bottom or inner diameter for others.
const SHAPE Shapes[] = {
    {'R', {{"Diameter d", fRadius, 2}}},
    {'E', {{"Diameter d", fRadius, 2}}},
    {'U', {{"Diameter d", fRadius, 2}, {"Tip radius r", fSecond, 1}}},
    {'K', {{"Top diameter d1", fRadius, 2}, {"Conical length L", fLength, 1}, {"Bottom diameter d2", fSecond, 2}}},
    {'V', {{"Top diameter d", fRadius, 2}, {"Conical length L", fLength, 1}, {"Tip radius r", fSecond, 1}}},
    {'W',
     {{"Top diameter d1", fRadius, 2},
      {"Conical length L", fLength, 1},
      {"Bottom diameter d2", fSecond, 2},
      {"Tip radius r", fCorner, 1}}},
    {'I', {{"Top diameter d", fRadius, 2}, {"Conical length L", fLength, 1}}},
    {'S', {{"Saw blade diameter d", fRadius, 2}, {"Saw blade width w", fWidth, 1}}},
    {'C', {{"Outer diameter d1", fRadius, 2}, {"Inner diameter d2", fSecond, 2}, {"Min drilling depth", fDepth, 1}}},
};

// A letter without a row gets the first one, the ball-end mill, so callers need no null check.
// This agrees with the fallbacks in FormShow and SelectedType.
const SHAPE& ShapeOf(char letter)
{
    for (const SHAPE& s : Shapes)
        if (s.letter == letter)
            return s;
    return Shapes[0];
}

// Returns the stored value without the display factor; fNone gives 0.
double GetField(const PARM& r, ShapeField f)
{
    switch (f) {
    case fRadius: return r.toolRadius;
    case fSecond: return r.secondRadius;
    case fCorner: return r.cornerRadius;
    case fWidth: return r.sawWidth;
    case fLength: return r.conicalLength;
    case fDepth: return r.drillDepth;
    default: return 0;
    }
}

// Counterpart of GetField: the value must already be in millimetres and divided by the display
// factor. fNone changes nothing.
void SetField(PARM& r, ShapeField f, double v)
{
    switch (f) {
    case fRadius: r.toolRadius = v; break;
    case fSecond: r.secondRadius = v; break;
    case fCorner: r.cornerRadius = v; break;
    case fWidth: r.sawWidth = v; break;
    case fLength: r.conicalLength = v; break;
    case fDepth: r.drillDepth = v; break;
    default: break;
    }
}

// Copies the six dimensions only. The tool type and the saw axis are not among them, so AcceptForm
// carries those over separately.
void CopyShape(PARM& to, const PARM& from)
{
    to.toolRadius = from.toolRadius;
    to.secondRadius = from.secondRadius;
    to.cornerRadius = from.cornerRadius;
    to.conicalLength = from.conicalLength;
    to.drillDepth = from.drillDepth;
    to.sawWidth = from.sawWidth;
}

// " [mm]" or " [\"]" behind a length label; the unit of the values in the report and size labels.
std::string LabelUnit()
{
    return MetricUnits ? " [mm]" : " [\"]";
}
std::string ValueUnit()
{
    return MetricUnits ? " mm" : " \"";
}
// Feed rates go through the same length conversion as the dimensions, so only the length part of
// the unit changes and the minute stays.
std::string FeedUnit()
{
    return MetricUnits ? " [mm/min]" : " [\"/min]";
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A number typed by the user: "," or "." as decimal separator, blanks around it, finite.
bool ParseNumber(const QString& text, double& value)
{
    return ParseEntryNumber(text.toStdString(), value);
}

// A length in display units from an edit, in millimetres. An entry that is not a number is
// refused with a message naming the field.
bool ReadLength(const QLineEdit* edit, const char* name, double& mm)
{
    double v = 0;
    if (!ParseNumber(edit->text(), v)) {
        ErrorMessage("\"%s\" is not a number.\nPlease enter a number for \"%s\"",
                     edit->text().toStdString().c_str(), name);
        return false;
    }
    mm = ToMillimetres(v);
    // A finite entry can still overflow in the conversion: 1e308 inches times 25.4 is beyond the
    // range of a double. The check keeps an infinite value out of the record.
    if (!std::isfinite(mm)) {
        ErrorMessage("The value of \"%s\" is too big", name);
        return false;
    }
    return true;
}

// A length edit for display: 0 when the entry is not a number.
double LengthOrZero(const QLineEdit* edit)
{
    double v = 0;
    // There is no message here, unlike in ReadLength, because the size labels are worked out again
    // at each keystroke, when an entry such as a lone "-" is not a number yet.
    return ParseNumber(edit->text(), v) ? ToMillimetres(v) : 0.0;
}

// The parent owns the edit. Qt copies the object name, so the caller may pass the characters of a
// temporary string.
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

bool FileExists(const std::string& path)
{
    // The overload with an error code does not throw for a path that cannot be examined; such a
    // path counts as not existing.
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Gives the folder without its closing slash: "C:/Tools/a.CNC" becomes "C:/Tools". A name without
// a forward slash gives an empty string.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Cuts at the last separator of either kind, so "C:\Tools\a.CNC" and "C:/Tools/a.CNC" both give
// "a.CNC". A bare name comes back whole.
std::string FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "The file already exist..." with OK/Cancel; true when the file may be written.
bool ConfirmOverwrite(const std::string& path)
{
    if (!FileExists(path))
        return true;
    return UI().MessageBox("Confirm overwrite", "The file already exist.\nDo you want to replace it?",
                           MsgIcon::Warning, MsgButtons::OkCancel) == mrOk;
}

// Formats one or two strings in two passes, the first only to measure. The format may use %s at
// most twice; with a single argument the second is an empty string that the format simply leaves
// unused.
std::string Printf(const char* format, const std::string& a, const std::string& b = std::string())
{
    const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    if (n <= 0)
        return std::string();
    // The extra character is room for the terminator that snprintf writes; the resize below cuts
    // it off again, so the string's length is that of the text.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, a.c_str(), b.c_str());
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

// ================================================================================================
// Picture

TToolPicture::TToolPicture(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(140, 160);
}

// Keeps copies of the dimensions, so the picture does not depend on the record living on. update
// only schedules a repaint; the drawing happens later in paintEvent.
void TToolPicture::SetTool(char type, const PARM& rec)
{
    m_type = type;
    m_R = rec.toolRadius;
    m_second = rec.secondRadius;
    m_corner = rec.cornerRadius;
    m_length = rec.conicalLength;
    m_width = rec.sawWidth;
    m_depth = rec.drillDepth;
    update();
}

// Returns the right half of the silhouette as (radius, height) pairs in millimetres, from the tip
// at height 0 up to the top of the shank. paintEvent mirrors it. Saw blades and core drills give
// an empty list because paintEvent draws them as rectangles. The input may be out of range, so
// each dimension is limited here before use.
std::vector<std::pair<double, double>> TToolPicture::Outline(char type, const PARM& rec)
{
    std::vector<std::pair<double, double>> pts;
    // Fields of the packed record by value (std::max and std::clamp take references).
    const double toolRadius = rec.toolRadius, secondRadius = rec.secondRadius;
    const double conicalLength = rec.conicalLength, cornerRadius = rec.cornerRadius;
    const double R = std::max(toolRadius, 0.0);
    // A quarter arc about (cr, ch) of radius f from the bottom to the side.
    auto arc = [&pts](double cr, double ch, double f) {
        // Thirteen points from straight below the centre to straight beside it. For a bull nose
        // with R 5 and tip radius 1 the centre is (4, 1), and the arc runs from (4, 0) to (5, 1),
        // where the straight side takes over.
        for (int i = 0; i <= 12; ++i) {
            const double a = -M_PI / 2 + i * (M_PI / 2) / 12;
            pts.emplace_back(cr + f * std::cos(a), ch + f * std::sin(a));
        }
    };
    // The upper limit is never below the lower one, as std::clamp requires, because a negative
    // tool radius was already raised to 0.
    const double second = std::clamp(secondRadius, 0.0, R);
    const double L = std::max(conicalLength, 0.0);
    switch (type) {
    case 'E':
        // The shank length is not in the record, so the height is in proportion to the radius: R 5
        // is drawn 15 high.
        pts = {{0, 0}, {R, 0}, {R, 3 * R}};
        break;
    case 'U':
        // The point on the axis gives the flat bottom; the arc begins at the same height at radius
        // R - second.
        pts.emplace_back(0, 0);
        arc(R - second, second, second);
        pts.emplace_back(R, second + 2 * R);
        break;
    case 'V':
        // The ball tip touches height 0 and ends at (second, second), from where the cone widens
        // to R. The cone top is kept at least as high as the arc's end, so the side does not fold
        // back down when L is short. With R 6, tip radius 2 and L 20 the side runs (2, 2), (6,
        // 20), (6, 26).
        arc(0, second, second);
        pts.emplace_back(R, std::max(L, second));
        pts.emplace_back(R, std::max(L, second) + R);
        break;
    case 'W': {
        // The corner radius is limited by the bottom radius, which is itself limited by R, so the
        // arc's centre cannot cross the axis.
        const double rc = std::clamp(cornerRadius, 0.0, second);
        pts.emplace_back(0, 0);
        arc(second - rc, rc, rc);
        pts.emplace_back(R, std::max(L, rc));
        pts.emplace_back(R, std::max(L, rc) + R);
        break;
    }
    case 'K':
        pts = {{0, 0}, {second, 0}, {R, L}, {R, L + R}};
        break;
    case 'I':
        // The engraving tip is drawn with radius 0.1, the same value FormToTool stores for this
        // type. A tool thinner than that uses its own radius, so the tip is not wider than the
        // shank.
        pts = {{0, 0}, {std::min(0.1, R), 0}, {R, L}, {R, L + R}};
        break;
    case 'S':
    case 'C':
        break;
    default: // ball end
        arc(0, R, R);
        pts.emplace_back(R, 3 * R);
        break;
    }
    // A point with an infinite or undefined coordinate moves to the tip. Otherwise it would spoil
    // the largest radius and height from which paintEvent gets its scale.
    for (auto& p : pts)
        if (!std::isfinite(p.first) || !std::isfinite(p.second))
            p = {0, 0};
    return pts;
}

// Draws the stored tool centred and as large as the widget allows, with one scale for both
// directions so that the proportions hold. Outline takes a record, so one is put together from the
// stored dimensions.
void TToolPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QColor steel(70, 110, 200);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(steel);
    const double margin = 8;
    const double w = width() - 2 * margin, h = height() - 2 * margin;
    PARM rec{};
    rec.toolRadius = m_R;
    rec.secondRadius = m_second;
    rec.cornerRadius = m_corner;
    rec.conicalLength = m_length;
    rec.sawWidth = m_width;
    rec.drillDepth = m_depth;
    if (m_type == 'S' || m_type == 'C') {
        // Saw blade: the blade seen edge on with its arbour; core drill: the tube in section.
        const double R = std::max(m_R, 1e-6);
        // The core drill's height is its drilling depth plus one radius at each end. With R 10 and
        // depth 30 the drawing is 20 by 50; in a widget of 140 by 160 that leaves 124 by 144
        // inside the margins, and the scale is the smaller of 6.2 and 2.88.
        const double sizeX = 2 * R, sizeY = m_type == 'S' ? 2 * R : R + std::max(m_depth, 0.0) + R;
        const double s = std::min(w / sizeX, h / sizeY);
        const double cx = width() / 2.0, top = margin + (h - s * sizeY) / 2;
        if (m_type == 'S') {
            // The blade is not drawn wider than its own diameter, which is the width the scale was
            // made for.
            const double bw = std::clamp(m_width, 0.0, 2 * R) * s;
            p.drawRect(QRectF(cx - bw / 2, top, bw, 2 * R * s));
            // The arbour is centred on the blade, twice as wide and 0.4 R high, so it sticks out
            // by half a blade width on either side.
            p.drawRect(QRectF(cx - bw, top + R * s - 0.2 * R * s, 2 * bw, 0.4 * R * s));
        } else {
            // Limiting the inner radius to R keeps the wall from becoming negative. The left wall
            // begins at the outer radius and the right one at the inner radius, which leaves the
            // bore white between them.
            const double inner = std::clamp(m_second, 0.0, R) * s;
            const double wall = R * s - inner;
            p.drawRect(QRectF(cx - R * s, top, wall, sizeY * s));
            p.drawRect(QRectF(cx + inner, top, wall, sizeY * s));
        }
        return;
    }
    const std::vector<std::pair<double, double>> half = Outline(m_type, rec);
    if (half.size() < 2)
        return;
    // The small starting values keep the scale below from dividing by zero when the tool has no
    // size.
    double maxR = 1e-6, maxH = 1e-6;
    for (const auto& [r, ht] : half) {
        maxR = std::max(maxR, r);
        maxH = std::max(maxH, ht);
    }
    // The outline covers only one side of the axis, hence twice the radius across the width.
    const double s = std::min(w / (2 * maxR), h / maxH);
    // Widget coordinates grow downwards and tool heights upwards, so heights are subtracted from
    // this line. It lies half the spare height above the lower margin, which centres the tool.
    const double cx = width() / 2.0, bottom = margin + h - (h - s * maxH) / 2;
    QPolygonF poly;
    // Going down the mirrored side and then up the right side makes one loop that does not cross
    // itself. drawPolygon closes it across the top of the shank.
    for (auto it = half.rbegin(); it != half.rend(); ++it) // left side, top down
        poly << QPointF(cx - it->first * s, bottom - it->second * s);
    for (const auto& [r, ht] : half) // right side, tip up
        poly << QPointF(cx + r * s, bottom - ht * s);
    p.drawPolygon(poly);
}

// ================================================================================================

TfrmTool::TfrmTool(QWidget* parent) : QDialog(parent)
{
    // The constructor builds the widgets once and leaves out the record's values. Labels that
    // carry a unit also stay empty here, because FormShow writes them each time from the unit then
    // in force.
    setObjectName("frmTool");
    setModal(true);
    toolFolder = RegGet(RegKeys::CncParmDir);

    pages = new QTabWidget(this);
    pages->setObjectName("pages");
    // Every tab title shows whole: no shortened titles and no scroll arrows, so the tab bar asks
    // for its full width and the dialog is made at least that wide.
    pages->setElideMode(Qt::ElideNone);
    pages->setUsesScrollButtons(false);

    // "Milling tool"
    tabTool = new QWidget;
    {
        auto* grid = new QGridLayout(tabTool);
        grid->addWidget(new QLabel("Milling tool shape", tabTool), 0, 0);
        ToolSelector = new QComboBox(tabTool);
        ToolSelector->setObjectName("ToolSelector");
        // The letter is not stored with the item; the item's index is the only link back to
        // ToolTypes, so the list must not be sorted or filtered.
        for (const TOOLTYPE& t : ToolTypes)
            ToolSelector->addItem(t.name);
        grid->addWidget(ToolSelector, 0, 1);
        // These four pairs are shared by all tool types. ToolSelectorChange gives them their
        // labels and values and hides those the chosen type has no use for.
        for (int i = 0; i < 4; ++i) {
            lblShape[i] = MakeLabel(("lblShape" + std::to_string(i + 1)).c_str(), tabTool);
            edShape[i] = MakeEdit(("edShape" + std::to_string(i + 1)).c_str(), tabTool);
            lblShape[i]->setBuddy(edShape[i]);
            grid->addWidget(lblShape[i], i + 1, 0);
            grid->addWidget(edShape[i], i + 1, 1);
        }
        imgTool = new TToolPicture(tabTool);
        imgTool->setObjectName("imgTool");
        // The picture spans five rows, the selector's and those of the four edits.
        grid->addWidget(imgTool, 0, 2, 5, 1);
    }
    // The page was made without a parent; addTab hands it to the tab widget, which owns it from
    // then on.
    pages->addTab(tabTool, "Milling tool");

    // "Material left"
    auto* tabMaterial = new QWidget;
    {
        auto* form = new QFormLayout(tabMaterial);
        lblMaterialLeft = MakeLabel("lblMaterialLeft", tabMaterial);
        edMaterialLeft = MakeEdit("edMaterialLeft", tabMaterial);
        form->addRow(lblMaterialLeft, edMaterialLeft);
    }
    pages->addTab(tabMaterial, "Material left");

    // "Feed rate"
    auto* tabFeed = new QWidget;
    {
        auto* form = new QFormLayout(tabFeed);
        lblFeedTangential = MakeLabel("lblFeedTangential", tabFeed);
        lblFeedRadial = MakeLabel("lblFeedRadial", tabFeed);
        lblFeedPlunge = MakeLabel("lblFeedPlunge", tabFeed);
        edFeedTangential = MakeEdit("edFeedTangential", tabFeed);
        edFeedRadial = MakeEdit("edFeedRadial", tabFeed);
        edFeedPlunge = MakeEdit("edFeedPlunge", tabFeed);
        form->addRow(lblFeedTangential, edFeedTangential);
        form->addRow(lblFeedRadial, edFeedRadial);
        form->addRow(lblFeedPlunge, edFeedPlunge);
    }
    pages->addTab(tabFeed, "Feed rate");

    // "Diameter"
    auto* tabDiameter = new QWidget;
    {
        auto* v = new QVBoxLayout(tabDiameter);
        auto* gbStop = new QGroupBox("Stop diameter", tabDiameter);
        auto* f1 = new QFormLayout(gbStop);
        lblStopDiameter = MakeLabel("lblStopDiameter", gbStop);
        edStopDiameter = MakeEdit("edStopDiameter", gbStop);
        f1->addRow(lblStopDiameter, edStopDiameter);
        auto* gbTravel = new QGroupBox("Tool travel", tabDiameter);
        auto* f2 = new QFormLayout(gbTravel);
        lblSafetyHeight = MakeLabel("lblSafetyHeight", gbTravel);
        lblStartHeight = MakeLabel("lblStartHeight", gbTravel);
        edSafetyHeight = MakeEdit("edSafetyHeight", gbTravel);
        edStartHeight = MakeEdit("edStartHeight", gbTravel);
        f2->addRow(lblSafetyHeight, edSafetyHeight);
        f2->addRow(lblStartHeight, edStartHeight);
        v->addWidget(gbStop);
        v->addWidget(gbTravel);
    }
    pages->addTab(tabDiameter, "Diameter");

    // "Post processor head and tail"
    auto* tabTexts = new QWidget;
    {
        auto* v = new QVBoxLayout(tabTexts);
        v->addWidget(new QLabel("Post processor Header", tabTexts));
        memoHead = new QPlainTextEdit(tabTexts);
        memoHead->setObjectName("memoHead");
        v->addWidget(memoHead);
        v->addWidget(new QLabel("Post processor Tail", tabTexts));
        memoTail = new QPlainTextEdit(tabTexts);
        memoTail->setObjectName("memoTail");
        v->addWidget(memoTail);
    }
    pages->addTab(tabTexts, "Post processor head and tail");

    // "Rawstock"
    auto* tabRaw = new QWidget;
    {
        auto* page = new QVBoxLayout(tabRaw);
        rbRawstockCylinder = new QRadioButton("Cylinder", tabRaw);
        rbRawstockCylinder->setObjectName("rbRawstockCylinder");
        rbRawstockBox = new QRadioButton("Box", tabRaw);
        rbRawstockBox->setObjectName("rbRawstockBox");
        auto* choice = new QVBoxLayout;
        choice->addWidget(rbRawstockCylinder);
        choice->addWidget(rbRawstockBox);
        choice->addStretch();
        imgRawstock = new TRawstockPicture(tabRaw);
        imgRawstock->setObjectName("imgRawstock");
        auto* top = new QHBoxLayout;
        top->addLayout(choice);
        top->addWidget(imgRawstock);
        top->addStretch(1);
        page->addLayout(top);
        lblRawstockExplanation = MakeLabel("lblRawstockExplanation", tabRaw);
        lblRawstockExplanation->setWordWrap(true);
        page->addWidget(lblRawstockExplanation);
        auto* grid = new QGridLayout;
        lblAddDiameter = MakeLabel("lblAddDiameter", tabRaw);
        lblAddX = MakeLabel("lblAddX", tabRaw);
        lblAddY = MakeLabel("lblAddY", tabRaw);
        edAddDiameter = MakeEdit("edAddDiameter", tabRaw);
        edAddX = MakeEdit("edAddX", tabRaw);
        edAddY = MakeEdit("edAddY", tabRaw);
        // "Add to X" takes the place of "Add to diameter".
        grid->addWidget(lblAddDiameter, 0, 0);
        grid->addWidget(edAddDiameter, 0, 1);
        grid->addWidget(lblAddX, 1, 0);
        grid->addWidget(edAddX, 1, 1);
        grid->addWidget(lblAddY, 2, 0);
        grid->addWidget(edAddY, 2, 1);
        page->addLayout(grid);
        // What these three lines say depends on the rawstock: X, Y and Z for a box, diameter and Z
        // for a cylinder, with the last one empty. RawstockChanged fills them.
        for (int i = 0; i < 3; ++i) {
            lblRawSize[i] = MakeLabel(("lblRawSize" + std::to_string(i + 1)).c_str(), tabRaw);
            page->addWidget(lblRawSize[i]);
        }
        pnlCentre = new QGroupBox("Center of rotation", tabRaw);
        pnlCentre->setObjectName("pnlCentre");
        auto* c = new QVBoxLayout(pnlCentre);
        lblCentreX = MakeLabel("lblCentreX", pnlCentre);
        lblCentreY = MakeLabel("lblCentreY", pnlCentre);
        c->addWidget(lblCentreX);
        c->addWidget(lblCentreY);
        page->addWidget(pnlCentre);
        page->addStretch(1);
        butRawSize = new QPushButton("Save text file with dimensions", tabRaw);
        butRawSize->setObjectName("butRawSize");
        page->addWidget(butRawSize);
    }
    pages->addTab(tabRaw, "Rawstock");

    // The tabs that are never shown: gouge check, machine type, data reduction, finishing.
    tabHidden = new QWidget(this);
    tabHidden->setObjectName("tabHidden");
    {
        // Though out of sight, these controls take part in the round trip: FormShow and
        // ToolSelectorChange fill them from the record, and AcceptForm reads and checks them. A
        // control taken out here has to go from those methods too, and its record field must then
        // keep its value in another way.
        auto* form = new QFormLayout(tabHidden);
        cbGougeCheck = new QCheckBox("Gouge check", tabHidden);
        cbGougeCheck->setObjectName("cbGougeCheck");
        form->addRow(cbGougeCheck);
        edGougeDiameter = MakeEdit("edGougeDiameter", tabHidden);
        edGougeHeight = MakeEdit("edGougeHeight", tabHidden);
        edGougeWidth = MakeEdit("edGougeWidth", tabHidden);
        edGougeLength = MakeEdit("edGougeLength", tabHidden);
        form->addRow("Gouge diameter D", edGougeDiameter);
        form->addRow("Gouge height h", edGougeHeight);
        form->addRow("Gouge width", edGougeWidth);
        form->addRow("Gouge length", edGougeLength);
        auto* gbTool = new QGroupBox("Machine type", tabHidden);
        auto* t = new QVBoxLayout(gbTool);
        rbToolLathe = new QRadioButton("Lathe", gbTool);
        rbTool5Axis = new QRadioButton("5-axis", gbTool);
        rbToolLathe->setObjectName("rbToolLathe");
        rbTool5Axis->setObjectName("rbTool5Axis");
        t->addWidget(rbToolLathe);
        t->addWidget(rbTool5Axis);
        form->addRow(gbTool);
        // Both pairs of machine buttons stand for the same flag, fiveAxisOutput. Each has its own
        // group box, so a choice in one does not clear the other; AcceptForm reads the pair that
        // belongs to the tool type.
        auto* gbSaw = new QGroupBox("Machine type (saw blade)", tabHidden);
        auto* s = new QVBoxLayout(gbSaw);
        rbSawLathe = new QRadioButton("Lathe", gbSaw);
        rbSaw5Axis = new QRadioButton("5-axis", gbSaw);
        rbSawLathe->setObjectName("rbSawLathe");
        rbSaw5Axis->setObjectName("rbSaw5Axis");
        s->addWidget(rbSawLathe);
        s->addWidget(rbSaw5Axis);
        form->addRow(gbSaw);
        edPivotToTool = MakeEdit("edPivotToTool", tabHidden);
        edToolLength = MakeEdit("edToolLength", tabHidden);
        edPivotToSaw = MakeEdit("edPivotToSaw", tabHidden);
        form->addRow("Pivot to tool", edPivotToTool);
        form->addRow("Tool length", edToolLength);
        form->addRow("Pivot to Saw", edPivotToSaw);
        cbDataReduction = new QCheckBox("Data reduction", tabHidden);
        cbDataReduction->setObjectName("cbDataReduction");
        cbFinishing = new QCheckBox("Finishing", tabHidden);
        cbFinishing->setObjectName("cbFinishing");
        form->addRow(cbDataReduction);
        form->addRow(cbFinishing);
    }
    // A child that is not hidden explicitly would appear together with the dialog, and this one is
    // not part of the tabs.
    tabHidden->hide();

    butOK = new QPushButton("OK", this);
    butOK->setObjectName("butOK");
    butOK->setDefault(true);
    butCancel = new QPushButton("Cancel", this);
    butCancel->setObjectName("butCancel");
    butHelp = new QPushButton("Help", this);
    butHelp->setObjectName("butHelp");
    butDefault = new QPushButton("Set as default", this);
    butDefault->setObjectName("butDefault");
    butImport = new QPushButton("Import tool parameters", this);
    butImport->setObjectName("butImport");
    butExport = new QPushButton("Export tool parameters", this);
    butExport->setObjectName("butExport");

    LayOutRecordDialog(this, pages, butDefault, butImport, butExport, butHelp, butOK, butCancel);

    // activated is sent for a choice by the user, not for setCurrentIndex, so FormShow has to call
    // ToolSelectorChange itself after selecting the type.
    connect(ToolSelector, &QComboBox::activated, this, [this] { ToolSelectorChange(); });
    // clicked is not sent by setChecked either; FormShow calls the matching handler after it has
    // set the buttons.
    connect(rbRawstockCylinder, &QRadioButton::clicked, this, [this] { rbRawstockCylinderClick(); });
    connect(rbRawstockBox, &QRadioButton::clicked, this, [this] { rbRawstockBoxClick(); });
    // textEdited reacts to typing only. Filling the edits from the record does not recompute the
    // sizes each time; the rawstock handler does it once at the end of FormShow's filling.
    for (QLineEdit* e : {edAddDiameter, edAddX, edAddY})
        connect(e, &QLineEdit::textEdited, this, [this] { RawstockChanged(); });
    connect(butRawSize, &QPushButton::clicked, this, [this] { butRawSizeClick(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
    connect(butHelp, &QPushButton::clicked, this, [this] { butHelpClick(); });
    connect(butDefault, &QPushButton::clicked, this, [this] { butDefaultClick(); });
    connect(butImport, &QPushButton::clicked, this, [this] { butImportClick(); });
    connect(butExport, &QPushButton::clicked, this, [this] { butExportClick(); });
}

TfrmTool::~TfrmTool()
{
    // The folder is kept on OK and on Cancel alike, since it is a convenience of the dialog and
    // not part of the record.
    RegSet(RegKeys::CncParmDir, toolFolder);
}

void TfrmTool::showEvent(QShowEvent* event)
{
    // The form is filled before the base class handles the event, so the dialog does not come up
    // with old values. This happens at each show, which lets one dialog object be used again.
    FormShow();
    QDialog::showEvent(event);
}

std::string TfrmTool::ToolCaption(const Cnc& rec)
{
    // The buffer is one byte longer than the field and zeroed, so a name that fills the whole
    // field still ends with a terminator.
    char name[sizeof rec.fileName + 1] = {};
    std::memcpy(name, rec.fileName, sizeof rec.fileName);
    return "Tool parameters: " + FileNamePart(name);
}

void TfrmTool::RefreshCaption()
{
    setWindowTitle(Q(ToolCaption(CncRecord)));
}

char TfrmTool::SelectedType() const
{
    const int i = ToolSelector->currentIndex();
    // With nothing selected the index is -1, which counts as the ball-end mill.
    return i >= 0 && i < ToolTypeCount ? ToolTypes[i].letter : 'R';
}

// Fills the whole form from CncRecord. It runs at each show and again after an import, and text
// typed before the call is lost. Radii are doubled where the edit asks for a diameter.
void TfrmTool::FormShow()
{
    // This is the state reject goes back to. An import also comes through here, so Cancel after an
    // import returns to the imported record.
    backup = CncRecord;
    const Cnc& r = CncRecord;
    pages->setCurrentWidget(tabTool);
    RefreshCaption();

    // A type letter that is not in the table leaves index 0, the ball-end mill.
    int index = 0;
    for (int i = 0; i < ToolTypeCount; ++i)
        if (ToolTypes[i].letter == r.toolType)
            index = i;
    ToolSelector->setCurrentIndex(index);
    // Must be set before the call below, which loads the gouge fields only while the flag is true
    // and then clears it.
    m_firstShow = true;
    ToolSelectorChange();

    const std::string unit = LabelUnit();
    lblMaterialLeft->setText(Q("Material left" + unit));
    edMaterialLeft->setText(Q(FormatLength(r.materialLeft)));
    lblFeedTangential->setText(Q("Tangential feed rate" + FeedUnit()));
    lblFeedRadial->setText(Q("Radial feed rate" + FeedUnit()));
    lblFeedPlunge->setText(Q("Plunge feed rate" + FeedUnit()));
    edFeedTangential->setText(Q(FormatLength(r.feedTangential)));
    edFeedRadial->setText(Q(FormatLength(r.feedRadial)));
    edFeedPlunge->setText(Q(FormatLength(r.feedPlunge)));
    lblStopDiameter->setText(Q("Stop diameter" + unit));
    lblSafetyHeight->setText(Q("Safety height over raw material" + unit));
    lblStartHeight->setText(Q("Start height over raw material" + unit));
    // The record holds a radius: 0.5 shows as a diameter of 1 mm.
    edStopDiameter->setText(Q(FormatLength(2.0 * r.stopRadius)));
    edSafetyHeight->setText(Q(FormatLength(r.safetyHeight)));
    edStartHeight->setText(Q(FormatLength(r.startHeight)));

    // One spare zero byte ends the text even if the field is full. The tail below gets the same
    // protection from strnlen, which stops at the end of the field.
    char head[sizeof r.headText + 1] = {};
    std::memcpy(head, r.headText, sizeof r.headText);
    memoHead->setPlainText(QString::fromUtf8(head));
    std::string tail(r.tailText, strnlen(r.tailText, sizeof r.tailText));
    memoTail->setPlainText(QString::fromUtf8(tail.c_str()));

    lblAddDiameter->setText(Q("Add to diameter" + unit));
    lblAddX->setText(Q("Add to X" + unit));
    lblAddY->setText(Q("Add to Y" + unit));
    edAddDiameter->setText(Q(FormatLength(2.0 * r.stockAllowance)));
    edAddX->setText(Q(FormatLength(r.addX)));
    edAddY->setText(Q(FormatLength(r.addY)));
    // The buttons and the three allowance edits must be set before the handler is called, because
    // RawstockChanged reads them to work out the sizes.
    rbRawstockBox->setChecked(r.boxStock != 0);
    rbRawstockCylinder->setChecked(r.boxStock == 0);
    if (r.boxStock)
        rbRawstockBoxClick();
    else
        rbRawstockCylinderClick();

    cbDataReduction->setChecked(r.dataReduction != 0);
    cbFinishing->setChecked(r.finishing != 0);
    // One flag sets both pairs, so the right choice is there whichever tool type the user changes
    // to.
    rbTool5Axis->setChecked(r.fiveAxisOutput != 0);
    rbToolLathe->setChecked(r.fiveAxisOutput == 0);
    rbSaw5Axis->setChecked(r.fiveAxisOutput != 0);
    rbSawLathe->setChecked(r.fiveAxisOutput == 0);
    edPivotToTool->setText(Q(FormatLength(r.pivotToTool)));
    edToolLength->setText(Q(FormatLength(r.toolLength)));
    edPivotToSaw->setText(Q(FormatLength(r.pivotToSaw)));
    tabHidden->hide();
}

// Sets up the shared edits and the picture for the selected type. The values come from CncRecord
// and not from what was typed, so shape entries that were not accepted are dropped when the type
// changes.
void TfrmTool::ToolSelectorChange()
{
    const Cnc& r = CncRecord;
    const char type = SelectedType();
    const SHAPE& shape = ShapeOf(type);
    const std::string unit = LabelUnit();
    for (int i = 0; i < 4; ++i) {
        // Types share record fields, so a value can reappear under another name. A bull nose with
        // secondRadius 2 shows "Tip radius r" 2; after a change to the conic flat-end mill the
        // same field shows "Bottom diameter d2" 4.
        const SHAPEEDIT& e = shape.edits[i];
        const bool used = e.label != nullptr;
        lblShape[i]->setVisible(used);
        edShape[i]->setVisible(used);
        lblShape[i]->setText(used ? Q(e.label + unit) : QString());
        edShape[i]->setText(used ? Q(FormatLength(e.factor * GetField(r, e.field))) : QString());
    }
    imgTool->SetTool(type, r);
    // Gouge entries are loaded on the first call after FormShow only, so a later change of type
    // keeps what they hold.
    if (m_firstShow) {
        cbGougeCheck->setChecked(r.gougeCheck != 0);
        edGougeDiameter->setText(Q(FormatLength(2.0 * r.gougeRadius)));
        edGougeHeight->setText(Q(FormatLength(r.gougeHeight)));
        edGougeWidth->setText(Q(FormatLength(r.gougeWidth)));
        edGougeLength->setText(Q(FormatLength(r.gougeLength)));
    }
    m_firstShow = false;
}

// Reads and checks the shape edits of the selected type. On success rec has its tool type and
// dimensions set, and for a saw blade the saw axis; the other members are not touched, so the
// caller must take only these. On failure a message has been shown and rec is to be discarded.
bool TfrmTool::FormToTool(Cnc& rec)
{
    // Dimensions that the selected type has no edit for keep the values of the current record.
    CopyShape(rec, CncRecord);
    const char type = SelectedType();
    rec.toolType = type;
    const SHAPE& shape = ShapeOf(type);
    double v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && shape.edits[i].label; ++i) {
        if (!ReadLength(edShape[i], shape.edits[i].label, v[i]))
            return false;
        // Undoes the display factor, so the checks below compare radii with radii: a diameter
        // entered as 10 becomes 5.
        v[i] /= shape.edits[i].factor;
    }
    // The first slot is the tool radius for each type; the meaning of v[1] to v[3] follows the
    // type's row in Shapes.
    const double R = v[0];
    auto fail = [](const char* text) {
        ErrorMessage("%s", text);
        return false;
    };
    switch (type) {
    case 'U':
        if (!(R > 0))
            return fail("Error in Bull Nose tool definition!");
        // The tip radius must be strictly smaller than the tool radius: diameter 10 with tip
        // radius 5 is refused, since no flat bottom would be left.
        if (!(R > v[1]))
            return fail("Error in definition of Bull Nose tool!\nTip radius too big");
        break;
    case 'E':
        if (!(R > 0))
            return fail("Error in Flat-end tool definition!");
        break;
    case 'V':
        if (!(R > 0))
            return fail("Error in Conic Ball-end tool definition!");
        if (!(v[1] > 0))
            return fail("Error in definition of Conic Ball-end tool!\nConical height too small");
        if (!(R > v[2]))
            return fail("Error in definition of Conic Ball-end tool!\nTip radius too big");
        break;
    case 'W':
        if (!(R > 0))
            return fail("Error in Conic Bull Nose tool definition!");
        if (!(v[1] > 0))
            return fail("Error in definition of Conic Bull Nose tool!\nConical height too small");
        // The radii must shrink towards the tip. Top diameter 12, bottom diameter 6 and tip radius
        // 2 give 6 > 3 > 2 and pass; a tip radius of 3 is refused by the next check.
        if (!(R > v[2]))
            return fail("Error in definition of Conic Bull Nose tool!\nBottom diameter too big");
        if (!(v[2] > v[3]))
            return fail("Error in definition of Conic Bull Nose tool!\nTip radius too big");
        break;
    case 'K':
        if (!(R > 0))
            return fail("Error in Conic Flat-end tool definition!");
        if (!(R > v[2]))
            return fail("Error in definition of Conic Flat-end tool!\nBottom diameter big");
        if (!(v[1] > 0))
            return fail("Error in definition of Conic Flat-end tool!\nConical height too small");
        break;
    case 'I':
        if (!(R > 0))
            return fail("Error in Engraving tool definition!");
        if (!(v[1] > 0))
            return fail("Error in definition of Engraving tool!\nConical height too small");
        break;
    case 'S': {
        if (!(R > 0 && v[1] > 0))
            return fail("Error in Saw blade definition!");
        // The axis follows from the milling direction in the record, which this dialog does not
        // edit. The comparison is exact: 0 gives 'Y', 90 and -90 give 'X', and 89.9 is refused.
        const double angle = CncRecord.sawAngle;
        if (angle == 0)
            rec.sawAxis = 'Y';
        else if (angle == 90 || angle == -90)
            rec.sawAxis = 'X';
        else
            return fail("You can only saw along X or Y!\nSet the milling direction to 0 or 90 degree\n"
                        "or select another milling tool");
        break;
    }
    case 'C':
        // The inner radius must lie strictly between 0 and the outer radius, which leaves a bore
        // and a wall. A minimum drilling depth of 0 is allowed.
        if (!(R > 0 && R > v[1] && v[1] > 0 && v[2] >= 0))
            return fail("Error in Core Drill in definition!");
        break;
    default: // 'R'
        if (!(R > 0))
            return fail("Error in Ball-end tool definition!");
        break;
    }
    // The dimensions are stored only after the checks for the type have passed, already in
    // millimetres and with diameters halved.
    for (int i = 0; i < 4 && shape.edits[i].label; ++i)
        SetField(rec, shape.edits[i].field, v[i]);
    // The engraving mill has no edit for its tip, so the tip gets a fixed radius. AcceptForm
    // compares a negative material left with it: -0.05 passes and -0.1 is refused.
    if (type == 'I')
        rec.secondRadius = 0.1;
    return true;
}

// Takes the form over into CncRecord; OK, "Set as default" and export all go through here. It
// returns false after a message at the first entry that fails, and the record and the user's text
// then stay as they were.
bool TfrmTool::AcceptForm()
{
    // Everything is read into a copy; the record is replaced only when the whole form is sound.
    Cnc rec = CncRecord;
    Cnc shape;
    if (!FormToTool(shape))
        return false;
    // Only the members FormToTool has set are carried over. The saw axis is among them for a saw
    // blade alone; other types keep the one in the record.
    rec.toolType = shape.toolType;
    CopyShape(rec, shape);
    if (shape.toolType == 'S')
        rec.sawAxis = shape.sawAxis;

    double m = 0;
    if (!ReadLength(edMaterialLeft, "Material left", m))
        return false;
    // A negative amount must stay below the dimension that limits the chosen shape. A bull nose
    // with tip radius 1 takes -0.5 but not -1. A saw blade 3 wide takes less than 1.5, half its
    // width, and also less than its radius.
    if (m < 0) {
        const double d = -m;
        bool tooBig = false;
        switch (rec.toolType) {
        case 'I': case 'K': case 'U': case 'V': tooBig = d >= rec.secondRadius; break;
        case 'W': tooBig = d >= rec.cornerRadius; break;
        case 'S': tooBig = d >= rec.toolRadius || d >= rec.sawWidth / 2; break;
        default: tooBig = d >= rec.toolRadius; break;
        }
        if (tooBig) {
            ErrorMessage("Negative Material left is too big for the choosen tool!");
            return false;
        }
    }
    rec.materialLeft = m;
    rec.dataReduction = cbDataReduction->isChecked() ? 1 : 0;

    double feed[3];
    if (!ReadLength(edFeedTangential, "Tangential feed rate", feed[0]) ||
        !ReadLength(edFeedRadial, "Radial feed rate", feed[1]) ||
        !ReadLength(edFeedPlunge, "Plunge feed rate", feed[2]))
        return false;
    // The sign is dropped and the rate is raised to at least 10 mm/min: -200 becomes 200 and 3
    // becomes 10. The limit is applied after the conversion, so in inches an entry of 0.1, which
    // is 2.54 mm, also ends at 10.
    rec.feedTangential = std::max(std::fabs(feed[0]), 10.0);
    rec.feedRadial = std::max(std::fabs(feed[1]), 10.0);
    rec.feedPlunge = std::max(std::fabs(feed[2]), 10.0);

    double addDia = 0, addX = 0, addY = 0, stop = 0, safety = 0, start = 0;
    if (!ReadLength(edAddDiameter, "Add to diameter", addDia) || !ReadLength(edAddX, "Add to X", addX) ||
        !ReadLength(edAddY, "Add to Y", addY) || !ReadLength(edStopDiameter, "Stop diameter", stop) ||
        !ReadLength(edSafetyHeight, "Safety height over raw material", safety) ||
        !ReadLength(edStartHeight, "Start height over raw material", start))
        return false;
    rec.boxStock = rbRawstockBox->isChecked() ? 1 : 0;
    // A sign is ignored here and in the next fields, and the diameter is stored as a radius: both
    // 4 and -4 become 2.
    rec.stockAllowance = std::fabs(addDia) / 2;
    rec.addX = std::fabs(addX);
    rec.addY = std::fabs(addY);
    rec.stopRadius = std::fabs(stop) / 2;
    // A stop diameter of 0 is replaced by one of 1 mm, so the stored stop radius is greater than
    // zero.
    if (rec.stopRadius == 0)
        rec.stopRadius = 0.5;
    rec.safetyHeight = std::fabs(safety);
    rec.startHeight = std::fabs(start);
    rec.finishing = cbFinishing->isChecked() ? 1 : 0;

    const std::string head = memoHead->toPlainText().toStdString();
    const std::string tail = memoTail->toPlainText().toStdString();
    // A text that is too long is reported but does not stop the form; its beginning is kept. Sizes
    // are counted in UTF-8 bytes, not characters, and one byte of the field is reserved for the
    // terminator.
    if (head.size() > sizeof rec.headText - 1)
        ErrorMessage("Header information exceed max length!\nPart of it will be truncated");
    if (tail.size() > sizeof rec.tailText - 1)
        ErrorMessage("Tail information exceed max length!\nPart of it will be truncated");
    const size_t nh = std::min(head.size(), sizeof rec.headText - 1);
    const size_t nt = std::min(tail.size(), sizeof rec.tailText - 1);
    std::memcpy(rec.headText, head.data(), nh);
    rec.headText[nh] = '\0';
    std::memcpy(rec.tailText, tail.data(), nt);
    rec.tailText[nt] = '\0';

    // The pivot and tool lengths are read only for 5-axis output. Otherwise their edits are not
    // even parsed, and the record keeps the lengths it had.
    if (rec.toolType == 'S') {
        rec.fiveAxisOutput = rbSaw5Axis->isChecked() ? 1 : 0;
        if (rec.fiveAxisOutput) {
            double pivot = 0;
            if (!ReadLength(edPivotToSaw, "Pivot to Saw", pivot))
                return false;
            if (!(pivot > 0)) {
                ErrorMessage("5-axis: The length \"Pivot to saw\" must be a >0");
                return false;
            }
            rec.pivotToSaw = pivot;
        }
    } else {
        rec.fiveAxisOutput = rbTool5Axis->isChecked() ? 1 : 0;
        if (rec.fiveAxisOutput) {
            double pivot = 0, length = 0;
            if (!ReadLength(edPivotToTool, "Pivot to tool", pivot) || !ReadLength(edToolLength, "Tool length", length))
                return false;
            if (!(pivot > 0)) {
                ErrorMessage("5-axis: The length \"Pivot to tool\" must be a >0");
                return false;
            }
            if (!(length > 0)) {
                ErrorMessage("5-axis: The length \"Tool length\" must be a >0");
                return false;
            }
            rec.pivotToTool = pivot;
            rec.toolLength = length;
        }
    }

    // The gouge dimensions are checked only while the gouge check is on. A saw blade uses height,
    // length and width; the other tools use a height and a diameter, which is stored as a radius.
    rec.gougeCheck = cbGougeCheck->isChecked() ? 1 : 0;
    if (rec.gougeCheck) {
        double height = 0;
        if (!ReadLength(edGougeHeight, "Gouge height", height))
            return false;
        if (rec.toolType == 'S') {
            double length = 0, width = 0;
            if (!ReadLength(edGougeLength, "Gouge length", length) || !ReadLength(edGougeWidth, "Gouge width", width))
                return false;
            if (!(height > 0))
                return ErrorMessage("Gouge height must be positive"), false;
            if (!(length > 0))
                return ErrorMessage("Gouge length must be positive"), false;
            if (!(width > 0))
                return ErrorMessage("Gouge width must be positive"), false;
            rec.gougeHeight = height;
            rec.gougeLength = length;
            rec.gougeWidth = width;
        } else {
            double diameter = 0;
            if (!ReadLength(edGougeDiameter, "Gouge diameter", diameter))
                return false;
            // Unlike for the saw blade, a height of 0 is accepted here.
            if (!(height >= 0))
                return ErrorMessage("Gouge height must be positive"), false;
            if (!(diameter > 0))
                return ErrorMessage("Gouge diameter must be positive"), false;
            rec.gougeRadius = diameter / 2;
            rec.gougeHeight = height;
        }
    }

    // The only place in this method that changes the record, so an early return above cannot leave
    // it half updated.
    CncRecord = rec;
    return true;
}

void TfrmTool::butOKClick()
{
    // When an entry is refused the dialog stays open, so the user can correct it.
    if (AcceptForm())
        accept();
}

void TfrmTool::butCancelClick()
{
    reject();
}

// Overrides the reject of QDialog, so Escape and the window's close button restore the record as
// Cancel does. This matters because "Set as default" and export have already put the form into
// CncRecord; files they wrote are not undone.
void TfrmTool::reject()
{
    CncRecord = backup;
    QDialog::reject();
}

void TfrmTool::butDefaultClick()
{
    // The form is taken over first, so the default file holds what the user sees. The dialog stays
    // open afterwards.
    if (!AcceptForm())
        return;
    // The dialog's own text replaces the writer's message.
    if (CncRecord.SaveDefaultFile(FailureReport::Quiet) != 0)
        ErrorMessage("Can't write file to disk!");
    RefreshCaption();
}

void TfrmTool::butHelpClick()
{
    OpenHelpFile("Tool_Parameters.htm", (ProgramFolder() + "Html Files").c_str());
}

void TfrmTool::butImportClick()
{
    FileChoice fc;
    fc.save = false;
    fc.title = "Open Velmarix Tool Definition";
    fc.filter = ImportFilter;
    fc.defaultExt = "CNC";
    fc.folder = toolFolder;
    fc.fileName = lastToolFile;
    // A cancelled choice and an empty name both leave the record, the form and the remembered
    // folder alone.
    if (!UI().ChooseFile(fc) || fc.fileName.empty())
        return;
    // The name and folder are remembered before loading, so the next choice starts there even when
    // this file cannot be read.
    lastToolFile = fc.fileName;
    toolFolder = FolderOf(fc.fileName);
    RegSet(RegKeys::CncParmDir, toolFolder);
    // The file is read into a copy, so a load that fails part way cannot damage the current
    // record.
    Cnc rec = CncRecord;
    // The dialog's own text replaces the reader's reason (a wrong version is still shown first).
    if (rec.LoadFile(fc.fileName, FailureReport::Quiet) != 0) {
        ErrorMessage("Can't load CNC definition file!");
        return; // the record and the form stay as they were
    }
    CncRecord = rec;
    FormShow();
}

void TfrmTool::butExportClick()
{
    // A form with a bad entry is not exported, and no file name is asked for.
    if (!AcceptForm())
        return;
    FileChoice fc;
    fc.save = true;
    fc.title = "Save Velmarix Tool Definition";
    fc.filter = ExportFilter;
    fc.defaultExt = "CNC";
    fc.folder = toolFolder;
    // Suggests the last file's bare name, without its folder and extension; the folder is passed
    // on its own.
    fc.fileName = lastToolFile.empty() ? std::string() : FileNamePart(RemoveExtension(lastToolFile));
    fc.overwritePrompt = false; // asked below, for the name with its extension
    if (!UI().ChooseFile(fc) || fc.fileName.empty())
        return;
    // The extension is forced: both "ball6" and "ball6.txt" become "ball6.CNC". The question about
    // overwriting must use this final name, because the name typed in the file dialog may be a
    // different file.
    const std::string name = RemoveExtension(fc.fileName) + ".CNC";
    if (!ConfirmOverwrite(name))
        return;
    lastToolFile = name;
    toolFolder = FolderOf(name);
    RegSet(RegKeys::CncParmDir, toolFolder);
    CncRecord.SaveFile(name); // a failure is reported by the writer
    RefreshCaption();
}

// Shows the controls for a cylinder and hides those for a box. FormShow calls it directly as well;
// the Cylinder button must already be checked then, since RawstockChanged looks at the buttons.
void TfrmTool::rbRawstockCylinderClick()
{
    lblRawstockExplanation->setText(
        "The Cylinder type rawstock is defined as the bounding cylinder of the scan with center in X0 Y0. "
        "You can add extra material to the rawstock diameter. Center of rotation is in the center of the "
        "cylinder");
    imgRawstock->SetBox(false);
    lblAddDiameter->setVisible(true);
    edAddDiameter->setVisible(true);
    // The casts give the list a single element type, without which the loop could not deduce it.
    // The box handler has the same list and must be kept in step with it.
    for (QWidget* w : {static_cast<QWidget*>(lblAddX), static_cast<QWidget*>(edAddX), static_cast<QWidget*>(lblAddY),
                       static_cast<QWidget*>(edAddY), pnlCentre})
        w->setVisible(false);
    RawstockChanged();
}

// Counterpart of rbRawstockCylinderClick, with the visibility reversed. The amounts in the hidden
// edits stay, so switching back and forth loses nothing.
void TfrmTool::rbRawstockBoxClick()
{
    lblRawstockExplanation->setText(
        "The Box type rawstock is defined as the bounding box of the scan. You can add an amount of extra "
        "material to the rawstock in X and Y. Center of rotation is not necessarily in the center");
    imgRawstock->SetBox(true);
    lblAddDiameter->setVisible(false);
    edAddDiameter->setVisible(false);
    for (QWidget* w : {static_cast<QWidget*>(lblAddX), static_cast<QWidget*>(edAddX), static_cast<QWidget*>(lblAddY),
                       static_cast<QWidget*>(edAddY), pnlCentre})
        w->setVisible(true);
    RawstockChanged();
}

// Works out the size and centre labels from the loaded scan and the allowances as typed. It
// changes labels and the report button only, not the record.
void TfrmTool::RawstockChanged()
{
    // If there are no main window services this is treated like a missing scan: the labels say so
    // and no report can be saved.
    CTriangleMesh* scan = MainServices() ? MainServices()->CurrentScan() : nullptr;
    if (!scan) {
        for (QLabel* l : lblRawSize)
            l->setText("Scan not loaded");
        lblCentreX->clear();
        lblCentreY->clear();
        butRawSize->setEnabled(false);
        return;
    }
    butRawSize->setEnabled(true);
    const CVec3 lo = scan->GetBoxMin(), hi = scan->GetBoxMax();
    const std::string unit = ValueUnit();
    auto len = [&unit](double mm) { return Q(FormatLength(mm) + unit); };
    if (rbRawstockBox->isChecked()) {
        const double addX = LengthOrZero(edAddX), addY = LengthOrZero(edAddY);
        // The amount typed is the total for both sides. With a scan from X -30 to 50 and 10 added,
        // the rawstock is 90 wide.
        lblRawSize[0]->setText("X: " + len(hi.x - lo.x + addX));
        lblRawSize[1]->setText("Y: " + len(hi.y - lo.y + addY));
        lblRawSize[2]->setText("Z: " + len(hi.z - lo.z));
        // Distance from the low edge of the rawstock to the axis at X0 Y0. Half of the added
        // material lies on that side: with a low edge of -30 and 10 added, x0 is 5 + 30 = 35.
        lblCentreX->setText("x0= " + len(addX / 2 - lo.x));
        lblCentreY->setText("y0= " + len(addY / 2 - lo.y));
    } else {
        // The x of the cylindrical box is used as the radius, so it is doubled: 40 with 4 added to
        // the diameter gives 84.
        const double rmax = scan->GetCylBoxMax().x;
        lblRawSize[0]->setText("D: " + len(2 * rmax + LengthOrZero(edAddDiameter)));
        lblRawSize[1]->setText("Z: " + len(hi.z - lo.z));
        // A cylinder needs only two lines and has no separate centre, so text left from a box is
        // removed.
        lblRawSize[2]->clear();
        lblCentreX->clear();
        lblCentreY->clear();
    }
}

// The date follows the short format of the system's locale, so its look differs between machines.
std::string TfrmTool::TodayText()
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

// Builds the report from the values in r and the current display unit, without looking at the form
// or the scan. r holds millimetres; FormatLength converts each value as it is written.
std::string TfrmTool::RawstockReportText(const RAWSTOCK_REPORT& r)
{
    const std::string unit = ValueUnit();
    std::string t;
    t += Printf("%s - Report by KivoLathe\n\n", r.date);
    t += Printf("Rawstock type and dimensions for: \"%s\"\n", r.scanFileName);
    t += "\n";
    // The height is that of the scan for both kinds of rawstock, since material is added in X and
    // Y or to the diameter only.
    const double sizeZ = r.boxMax[2] - r.boxMin[2];
    if (r.box) {
        t += "Rawstock type: BOX\n";
        t += "\n";
        t += "Total dimensions:\n";
        t += Printf("  Size X = %s%s\n", FormatLength(r.boxMax[0] - r.boxMin[0] + r.addX), unit);
        t += Printf("  Size Y = %s%s\n", FormatLength(r.boxMax[1] - r.boxMin[1] + r.addY), unit);
        t += Printf("  Size Z = %s%s\n", FormatLength(sizeZ), unit);
        t += "\n";
        t += Printf("Extra material added to X: %s and Y: %s\n", FormatLength(r.addX), FormatLength(r.addY));
        t += "\n";
        t += "Center of rotation in XY:\n";
        // Same rule as for the centre labels in RawstockChanged; the two must change together, or
        // the report will disagree with the dialog.
        t += Printf("  x0 = %s%s\n", FormatLength(r.addX / 2 - r.boxMin[0]), unit);
        t += Printf("  y0 = %s%s\n", FormatLength(r.addY / 2 - r.boxMin[1]), unit);
    } else {
        t += "Rawstock type: CYLINDER\n";
        t += "\n";
        t += "Total dimensions:\n";
        t += Printf("  Diameter = %s%s\n", FormatLength(2 * r.maxRadius + r.addDiameter), unit);
        t += Printf("  Size Z = %s%s\n", FormatLength(sizeZ), unit);
        t += "\n";
        t += Printf("Extra material added to diameter: %s\n", FormatLength(r.addDiameter));
    }
    return t;
}

void TfrmTool::butRawSizeClick()
{
    CTriangleMesh* scan = MainServices() ? MainServices()->CurrentScan() : nullptr;
    // The button is disabled without a scan, but that state dates from the last RawstockChanged,
    // so the scan is looked up again.
    if (!scan)
        return;
    FileChoice fc;
    fc.save = true;
    fc.title = "Save Rawstock dimensions to text file";
    fc.filter = "Rawstock dimensions (*.TXT)|*.TXT";
    fc.defaultExt = "TXT";
    // The file dialog does not ask about overwriting, because ConfirmOverwrite does so below and
    // the user should be asked once.
    fc.overwritePrompt = false;
    if (!UI().ChooseFile(fc) || fc.fileName.empty())
        return;
    const std::string path = fc.fileName;
    if (!ConfirmOverwrite(path))
        return;

    RAWSTOCK_REPORT r;
    r.date = TodayText();
    r.scanFileName = scan->m_FileName;
    r.box = rbRawstockBox->isChecked();
    const CVec3 lo = scan->GetBoxMin(), hi = scan->GetBoxMax();
    r.boxMin[0] = lo.x, r.boxMin[1] = lo.y, r.boxMin[2] = lo.z;
    r.boxMax[0] = hi.x, r.boxMax[1] = hi.y, r.boxMax[2] = hi.z;
    r.maxRadius = scan->GetCylBoxMax().x;
    // The report uses the allowances as they stand in the edits, accepted or not, and an entry
    // that is not a number counts as 0. It so matches the size labels on the page.
    r.addDiameter = LengthOrZero(edAddDiameter);
    r.addX = LengthOrZero(edAddX);
    r.addY = LengthOrZero(edAddY);
    const std::string text = RawstockReportText(r);

    CSafeFile file;
    if (!file.Open(path, "w")) {
        WriteFailedError(path, file.OpenResult());
        return;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file.File()) == text.size();
    // Commit is tried only after the whole text has been written. If either step fails the output
    // is discarded and the user gets one message for both cases.
    if (!written || !file.Commit()) {
        file.Discard();
        ErrorMessage("Can't write to file \"%s\"", path.c_str());
        return;
    }
    // Reached only after a successful save, so the report shown is the one just written.
    ExecuteProgram("NOTEPAD.EXE", path.c_str());
}
