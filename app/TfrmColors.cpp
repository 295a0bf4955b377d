/*
 * Lets the user edit the view's colours on a private copy of the global View record, so nothing
 * changes until OK. Each show copies View into m_edit and paints the panels from it. A click on a
 * panel passes the byte offset of its colour to EditField, which reads the triple, runs the
 * picker, writes the result back and refreshes the panels. OK copies the settings into View and
 * gives the new background to the OpenGL context, while Cancel just closes.
 */
#include "app/TfrmColors.h"

#include "app/TOpenGLView.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// The one picker shared by all dialogs, created on first use. While it is empty, ChooseColor falls
// back to PlatformPicker.
TfrmColors::ColorPicker& Picker()
{
    static TfrmColors::ColorPicker picker;
    return picker;
}

bool PlatformPicker(QColor& color, QWidget* parent)
{
    const QColor picked = QColorDialog::getColor(color, parent, "Color", QColorDialog::DontUseNativeDialog);
    // A cancelled colour dialog returns an invalid colour; color then keeps its old value.
    if (!picked.isValid())
        return false;
    color = picked;
    return true;
}

// One component 0..255 of c x scale, truncated towards zero (values outside 0..1 held at the ends).
int Component(double c, double scale)
{
    // Written as a negated test so that NaN also gives 0.
    if (!(c > 0.0))
        return 0;
    const double v = std::trunc(c * scale);
    // The limit applies to the product and is tested before the cast, so a huge value never
    // reaches the int conversion. 0.5 at scale 255 gives 127.5 and so 127.
    return v >= 255.0 ? 255 : static_cast<int>(v);
}

// offset is a byte offset from offsetof and must point at three consecutive doubles in VIEW;
// nothing here checks it.
void ReadRgb(const VIEW& view, size_t offset, double rgb[3])
{
    std::memcpy(rgb, reinterpret_cast<const char*>(&view) + offset, 3 * sizeof(double));
}

void WriteRgb(VIEW& view, size_t offset, const double rgb[3])
{
    std::memcpy(reinterpret_cast<char*>(&view) + offset, rgb, 3 * sizeof(double));
}

} // namespace

// ---- Colour panel ----------------------------------------------------------------------------

TColorPanel::TColorPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setMinimumSize(64, 22);
    setCursor(Qt::PointingHandCursor);
}

void TColorPanel::SetColor(const QColor& c)
{
    m_color = c;
    update();
}

void TColorPanel::SetShaded(bool shaded)
{
    m_shaded = shaded;
    if (shaded) {
        setFrameStyle(QFrame::NoFrame);
        // At a height of 256 each of the 256 shade lines is exactly one pixel high.
        setFixedSize(64, 256);
    }
    updateGeometry();
    update();
}

// Keeps the unrounded components for the shading in paintEvent; SetColor stores the brightest
// shade and triggers the repaint.
void TColorPanel::SetShadeRgb(const double rgb[3])
{
    std::memcpy(m_rgb, rgb, sizeof m_rgb);
    SetColor(TfrmColors::ShadeLineColor(rgb, 255));
}

void TColorPanel::mousePressEvent(QMouseEvent* event)
{
    // Fires on the press, not the release, so the connected slot, picker included, finishes before
    // the base class sees the event.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}

void TColorPanel::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (m_shaded) {
        // 256 horizontal lines across the full width, line i at y = 255 - i, stretched to the height.
        const double* rgb = m_rgb;
        const double scale = height() / 256.0;
        for (int i = 0; i < 256; ++i) {
            const int y0 = static_cast<int>(std::floor((255 - i) * scale));
            const int y1 = static_cast<int>(std::floor((256 - i) * scale));
            p.fillRect(QRect(0, y0, width(), std::max(1, y1 - y0)), TfrmColors::ShadeLineColor(rgb, i));
        }
        return;
    }
    p.fillRect(contentsRect(), m_color);
    // The painter must be closed first, because QFrame opens its own on this widget to draw the
    // frame.
    p.end();
    QFrame::paintEvent(event);
}

// ---- Dialog ----------------------------------------------------------------------------------

TfrmColors::ColorPicker TfrmColors::SetColorPicker(ColorPicker picker)
{
    ColorPicker previous = Picker();
    Picker() = std::move(picker);
    return previous;
}

QColor TfrmColors::PanelColor(const double rgb[3])
{
    return QColor(Component(rgb[0], 255.0), Component(rgb[1], 255.0), Component(rgb[2], 255.0));
}

QColor TfrmColors::ShadeLineColor(const double rgb[3], int i)
{
    return QColor(Component(rgb[0], i), Component(rgb[1], i), Component(rgb[2], i));
}

TfrmColors::TfrmColors(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmColors");
    setWindowTitle("Colors");
    setWindowFlags(windowFlags() | Qt::Tool);
    setModal(true);

    auto* column = new QGridLayout;
    // Takes the member pointer by reference and fills it in; each call appends one row.
    auto addPanel = [this, column](const char* name, const char* label, TColorPanel*& panel) {
        const int row = column->rowCount();
        panel = new TColorPanel(this);
        panel->setObjectName(name);
        auto* l = new QLabel(label, this);
        l->setBuddy(panel);
        column->addWidget(panel, row, 0);
        column->addWidget(l, row, 1);
    };
    addPanel("panBackground", "Background", panBackground);
    addPanel("panGrid", "Grid color", panGrid);
    addPanel("panMinMax", "Bounding Cylinder", panMinMax);
    addPanel("panToolPath", "Tool path ", panToolPath);
    addPanel("panRawstockPlane", "Rawstock", panRawstockPlane);
    addPanel("panStopPlane", "Stop Cylinder", panStopPlane);
    // This empty row takes the spare height and keeps the panels together at the top.
    column->setRowStretch(column->rowCount(), 1);

    imgShade = new TColorPanel(this);
    imgShade->setObjectName("imgShade");
    imgShade->SetShaded(true);
    auto* shade = new QVBoxLayout;
    shade->addWidget(imgShade, 0, Qt::AlignHCenter);
    shade->addWidget(new QLabel("Scan", this), 0, Qt::AlignHCenter);

    butDefaultColors = new QPushButton("Default", this);
    butDefaultColors->setObjectName("butDefaultColors");
    // Otherwise Enter would press this button while it has the focus, instead of OK.
    butDefaultColors->setAutoDefault(false);
    butOK = new QPushButton("OK", this);
    butOK->setObjectName("butOK");
    butOK->setDefault(true);
    butCancel = new QPushButton("Cancel", this);
    butCancel->setObjectName("butCancel");
    butCancel->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addLayout(column);
    top->addSpacing(16);
    top->addLayout(shade);
    auto* strip = new QHBoxLayout;
    strip->addWidget(butDefaultColors);
    strip->addStretch();
    strip->addWidget(butOK);
    strip->addWidget(butCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(strip);

    connect(panBackground, &TColorPanel::clicked, this, [this] { panBackgroundClick(); });
    connect(panGrid, &TColorPanel::clicked, this, [this] { panGridClick(); });
    connect(panMinMax, &TColorPanel::clicked, this, [this] { panMinMaxClick(); });
    connect(panToolPath, &TColorPanel::clicked, this, [this] { panToolPathClick(); });
    connect(panRawstockPlane, &TColorPanel::clicked, this, [this] { panRawstockPlaneClick(); });
    connect(panStopPlane, &TColorPanel::clicked, this, [this] { panStopPlaneClick(); });
    connect(imgShade, &TColorPanel::clicked, this, [this] { imgShadeClick(); });
    connect(butDefaultColors, &QPushButton::clicked, this, [this] { butDefaultColorsClick(); });
    connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

// Loads the colours before the dialog is painted. As it runs on each show, a dialog reused after
// Cancel starts from View again and drops the earlier edits.
void TfrmColors::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TfrmColors::FormShow()
{
    std::memcpy(&m_edit, &View, sizeof(VIEW));
    ShowColors();
}

void TfrmColors::ShowColors()
{
    double rgb[3];
    // Pairs each panel with its field. The offsets must match those in the click handlers, or a
    // panel would show one colour and edit another.
    const struct {
        TColorPanel* panel;
        size_t offset;
    } fields[] = {
        {panBackground, offsetof(VIEW, BackgroundColor)},
        {panGrid, offsetof(VIEW, GridColor)},
        {panMinMax, offsetof(VIEW, BoundingCylinderColor)},
        {panToolPath, offsetof(VIEW, ToolPathColor)},
        {panRawstockPlane, offsetof(VIEW, RawstockColor)},
        {panStopPlane, offsetof(VIEW, StopCylinderColor)},
    };
    for (const auto& f : fields) {
        ReadRgb(m_edit, f.offset, rgb);
        f.panel->SetColor(PanelColor(rgb));
    }
    ReadRgb(m_edit, offsetof(VIEW, ScanColor), rgb);
    imgShade->SetShadeRgb(rgb);
}

// Leaves rgb untouched when the picker is cancelled. Accepting rounds to 8 bits even if nothing
// was changed: 0.5 is offered as 127 and comes back as 127 / 255, about 0.498.
void TfrmColors::ChooseColor(double rgb[3])
{
    QColor color = PanelColor(rgb);
    const bool ok = Picker() ? Picker()(color, this) : PlatformPicker(color, this);
    if (!ok || !color.isValid())
        return;
    int r = color.red(), g = color.green(), b = color.blue();
    if (r == 0 && g == 0 && b == 0)
        r = g = b = 1; // pure black is kept as the darkest grey
    rgb[0] = r / 255.0;
    rgb[1] = g / 255.0;
    rgb[2] = b / 255.0;
}

// After a cancelled pick the same three doubles are written back. A fourth value, such as the one
// butOKClick reads with the background, is never touched.
void TfrmColors::EditField(size_t offset)
{
    double rgb[3];
    ReadRgb(m_edit, offset, rgb);
    ChooseColor(rgb);
    WriteRgb(m_edit, offset, rgb);
    ShowColors();
}

void TfrmColors::panBackgroundClick() { EditField(offsetof(VIEW, BackgroundColor)); }
void TfrmColors::panGridClick() { EditField(offsetof(VIEW, GridColor)); }
void TfrmColors::panMinMaxClick() { EditField(offsetof(VIEW, BoundingCylinderColor)); }
void TfrmColors::panToolPathClick() { EditField(offsetof(VIEW, ToolPathColor)); }
void TfrmColors::panRawstockPlaneClick() { EditField(offsetof(VIEW, RawstockColor)); }
void TfrmColors::panStopPlaneClick() { EditField(offsetof(VIEW, StopCylinderColor)); }
void TfrmColors::imgShadeClick() { EditField(offsetof(VIEW, ScanColor)); }

// Changes only the copy, so Cancel still undoes it.
void TfrmColors::butDefaultColorsClick()
{
    SetDefaultViewColors(m_edit);
    ShowColors();
}

void TfrmColors::butOKClick()
{
    // The colours and the other settings of the copy; the view's run-time state stays.
    CopyViewSettings(View, m_edit);
    // Four doubles from BackgroundColor on, the last one passed as alpha; read after the copy so
    // that OpenGL gets what View now holds.
    double bg[4];
    std::memcpy(bg, reinterpret_cast<const char*>(&View) + offsetof(VIEW, BackgroundColor), sizeof bg);
    TOpenGLView* view = MainView();
    if (view != nullptr && View.GlReady != 0 && view->context() != nullptr) {
        // The clear colour belongs to a context, so the view's must be current for the call. The
        // caller's context is remembered here and restored afterwards, or released if there was
        // none; if it was the view's own, it stays current. The colour shows at the next clear, as
        // nothing is redrawn here.
        QOpenGLContext* previous = QOpenGLContext::currentContext();
        QSurface* previousSurface = previous != nullptr ? previous->surface() : nullptr;
        view->makeCurrent();
        glClearColor(GLclampf(bg[0]), GLclampf(bg[1]), GLclampf(bg[2]), GLclampf(bg[3]));
        if (previous != nullptr && previous != view->context())
            previous->makeCurrent(previousSurface);
        else if (previous == nullptr)
            view->doneCurrent();
    }
    // Comes last, so whoever waits for the dialog finds View already updated.
    accept();
}

void TfrmColors::butCancelClick() { reject(); }
