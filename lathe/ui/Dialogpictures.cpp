#include "lathe/ui/Dialogpictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

const QColor Ink(40, 44, 52);               // outlines, dimensions and their texts
const QColor PassColour(20, 90, 200);       // the passes of the tool
const QColor ReturnColour(130, 140, 155);   // moves without cutting and hidden parts
const QColor StockColour(222, 190, 140);    // rawstock
const QColor ScanColour(150, 165, 195);     // the scan
const QColor CentreColour(200, 30, 30);     // the centre of rotation
const QColor StartColour(0, 160, 60);       // where the passes begin
const QColor AreaColour(232, 238, 247);     // the machined area
const QColor WorkColourLight(236, 236, 240);
const QColor WorkColourDark(170, 172, 182);

QPen Pen(const QColor& c, qreal width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(c, width, style, Qt::RoundCap, Qt::RoundJoin);
}

// A filled arrow head with its tip at tip, pointing along dir.
void Head(QPainter& p, QPointF tip, QPointF dir, qreal size, const QColor& colour)
{
    const qreal len = std::hypot(dir.x(), dir.y());
    if (len <= 0)
        return;
    const QPointF u = dir / len, n(-u.y(), u.x());
    QPolygonF head;
    head << tip << tip - u * size + n * size * 0.45 << tip - u * size - n * size * 0.45;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
    p.restore();
}

// A measure between a and b: the line with a head at each end and the name beside it.
void Dimension(QPainter& p, QPointF a, QPointF b, const QString& name, QPointF textCentre)
{
    const QPointF d = b - a;
    const qreal len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return;
    const qreal head = std::min<qreal>(6.0, len / 2.5);
    p.setPen(Pen(Ink, 1.0));
    p.drawLine(a, b);
    Head(p, a, -d, head, Ink);
    Head(p, b, d, head, Ink);
    const QFontMetricsF fm(p.font());
    const QSizeF s(fm.horizontalAdvance(name), fm.height());
    p.drawText(QRectF(textCentre - QPointF(s.width() / 2, s.height() / 2), s), Qt::AlignCenter, name);
}

// A short line across the end of a measured length.
void Tick(QPainter& p, QPointF at, QPointF along, qreal half)
{
    const qreal len = std::hypot(along.x(), along.y());
    if (len <= 0)
        return;
    const QPointF u = along / len;
    p.setPen(Pen(Ink, 0.8));
    p.drawLine(at - u * half, at + u * half);
}

// A name drawn centred on a point.
void Name(QPainter& p, QPointF centre, const QString& text)
{
    const QFontMetricsF fm(p.font());
    const QSizeF s(fm.horizontalAdvance(text), fm.height());
    p.drawText(QRectF(centre - QPointF(s.width() / 2, s.height() / 2), s), Qt::AlignCenter, text);
}

QFont BoldFont(const QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    return f;
}

// Every picture: smooth edges on a white ground, names in the widget's font made bold.
void StartPicture(QPainter& p, const QWidget* w)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(w->rect(), Qt::white);
    p.setFont(BoldFont(w));
}

// The workpiece seen from the side, its axis across and its right end towards the viewer: the
// body from xLeft to xRight about y = cy with radius ry; the ends are ellipses of half width rx.
void DrawWorkpiece(QPainter& p, qreal xLeft, qreal xRight, qreal cy, qreal ry, qreal rx)
{
    QPainterPath body;
    body.moveTo(xRight, cy - ry);
    body.lineTo(xLeft, cy - ry);
    body.arcTo(QRectF(xLeft - rx, cy - ry, 2 * rx, 2 * ry), 90, 180); // the near half of the left end
    body.lineTo(xRight, cy + ry);
    body.arcTo(QRectF(xRight - rx, cy - ry, 2 * rx, 2 * ry), 270, 180);
    body.closeSubpath();
    QLinearGradient shade(0, cy - ry, 0, cy + ry);
    shade.setColorAt(0, WorkColourDark);
    shade.setColorAt(0.35, WorkColourLight);
    shade.setColorAt(1, WorkColourDark);
    p.setBrush(shade);
    p.setPen(Pen(Ink, 1.2));
    p.drawPath(body);
    p.setBrush(WorkColourLight.darker(104));
    p.drawEllipse(QRectF(xRight - rx, cy - ry, 2 * rx, 2 * ry));
    // The axis of rotation.
    p.setPen(Pen(ReturnColour, 1.0, Qt::DashDotLine));
    p.drawLine(QPointF(xLeft - rx - 8, cy), QPointF(xRight + rx + 8, cy));
}

// Point at angle a (radians) of the ring about the axis at x: the near side (cos a < 0) faces the
// viewer.
QPointF RingPoint(qreal x, qreal cy, qreal rx, qreal ry, qreal a)
{
    return QPointF(x + rx * std::cos(a), cy - ry * std::sin(a));
}

} // namespace

// ================================================================================================
// Rawstock

TRawstockPicture::TRawstockPicture(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(150, 130);
}

void TRawstockPicture::SetBox(bool box)
{
    m_box = box;
    update();
}

void TRawstockPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    StartPicture(p, this);

    // A sketched part section (the same for every scan) in model units about the centre of
    // rotation (0, 0), y upwards; it lies off the centre, as a scan often does.
    QPolygonF scan;
    double rmax = 0;
    for (int i = 0; i < 90; ++i) {
        const double a = i * 2 * Pi / 90;
        const double r = 1.0 + 0.2 * std::sin(3 * a + 0.4) + 0.1 * std::cos(2 * a);
        const QPointF q(0.4 + 1.1 * r * std::cos(a), 0.22 + 0.8 * r * std::sin(a));
        scan << q;
        rmax = std::max(rmax, std::hypot(q.x(), q.y()));
    }
    const double add = 0.2;
    const QRectF bounds = scan.boundingRect();
    const QRectF stock = m_box ? bounds.adjusted(-add, -add, add, add)
                               : QRectF(-(rmax + add), -(rmax + add), 2 * (rmax + add), 2 * (rmax + add));
    // The centre lines reach out of the rawstock; their names lie beyond them.
    const double over = 0.25;
    const QRectF view = stock.united(QRectF(-0.1, -0.1, 0.2, 0.2)).adjusted(-over, -over, over, over);
    const QFontMetricsF fm(p.font());
    const double roomX = fm.horizontalAdvance("X") + 8, roomY = fm.height() + 4;
    const double s = std::min((width() - 2 * roomX) / view.width(), (height() - 2 * roomY) / view.height());
    const QPointF mid(width() / 2.0, height() / 2.0);
    auto M = [&](double x, double y) {
        return QPointF(mid.x() + s * (x - view.center().x()), mid.y() - s * (y - view.center().y()));
    };

    // Rawstock.
    p.setPen(Pen(Ink, 1.4));
    p.setBrush(StockColour);
    const QRectF stockOnScreen(M(stock.left(), stock.bottom()), M(stock.right(), stock.top()));
    if (m_box)
        p.drawRect(stockOnScreen);
    else
        p.drawEllipse(stockOnScreen);

    // Scan.
    QPolygonF scanOnScreen;
    for (const QPointF& q : scan)
        scanOnScreen << M(q.x(), q.y());
    p.setPen(Pen(ScanColour.darker(160), 1.2));
    p.setBrush(ScanColour);
    p.drawPolygon(scanOnScreen);

    // Centre lines through the centre of rotation, with their axis names.
    p.setPen(Pen(Ink, 0.9, Qt::DashDotLine));
    const QPointF xFrom = M(stock.left() - over, 0), xTo = M(stock.right() + over, 0);
    const QPointF yFrom = M(0, stock.top() - over), yTo = M(0, stock.bottom() + over);
    p.drawLine(xFrom, xTo);
    p.drawLine(yFrom, yTo);
    p.setPen(Ink);
    Name(p, xTo + QPointF(fm.horizontalAdvance("X") / 2 + 3, 0), "X");
    Name(p, yTo - QPointF(0, fm.height() / 2 + 1), "Y");

    // Centre of rotation.
    const QPointF c = M(0, 0);
    p.setPen(Pen(CentreColour, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 4.0, 4.0);
    p.drawLine(c - QPointF(7, 0), c + QPointF(7, 0));
    p.drawLine(c - QPointF(0, 7), c + QPointF(0, 7));
}

// ================================================================================================
// Direction of the passes

TDirectionPicture::TDirectionPicture(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(170, 110);
}

void TDirectionPicture::SetAlongV(bool alongV)
{
    m_alongV = alongV;
    update();
}

void TDirectionPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    StartPicture(p, this);
    const QFontMetricsF fm(p.font());

    const qreal top = fm.height() + 6, bottom = 10;
    const qreal ry = std::max<qreal>(10, (height() - top - bottom) / 2);
    const qreal rx = ry * 0.35;
    const qreal cy = top + ry;
    const qreal xLeft = rx + 14, xRight = width() - 2 * rx - 14;
    DrawWorkpiece(p, xLeft, xRight, cy, ry, rx);

    if (m_alongV) {
        // Passes around the workpiece at steps along its axis.
        const int rings = 5;
        for (int k = 0; k < rings; ++k) {
            const qreal x = xLeft + (xRight - xLeft) * (k + 0.5) / rings;
            const QRectF ring(x - rx, cy - ry, 2 * rx, 2 * ry);
            p.setBrush(Qt::NoBrush);
            p.setPen(Pen(ReturnColour, 1.0, Qt::DashLine));
            p.drawArc(ring, -90 * 16, 180 * 16);
            p.setPen(Pen(PassColour, 2.0));
            p.drawArc(ring, 90 * 16, 180 * 16);
        }
        // The turning direction on the middle pass and its name.
        const qreal x = xLeft + (xRight - xLeft) * 0.5;
        const qreal a = Pi * 1.25;
        const QPointF tip = RingPoint(x, cy, rx, ry, a);
        const QPointF dir(-rx * std::sin(a), -ry * std::cos(a));
        Head(p, tip, dir, 9, PassColour);
        p.setPen(PassColour);
        Name(p, QPointF(x, top / 2), "V");
    } else {
        // Passes along the axis at steps around the workpiece.
        for (int k = -2; k <= 2; ++k) {
            const qreal a = Pi + k * Pi / 6.5; // near side
            const QPointF from = RingPoint(xLeft, cy, rx, ry, a), to = RingPoint(xRight, cy, rx, ry, a);
            p.setPen(Pen(PassColour, 2.0));
            p.drawLine(from, to);
            Head(p, to + QPointF(3, 0), QPointF(1, 0), 9, PassColour);
        }
        p.setPen(PassColour);
        Name(p, QPointF((xLeft + xRight) / 2, top / 2), "Z");
    }
}

// ================================================================================================
// Steps

TStepPicture::TStepPicture(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(170, 110);
}

void TStepPicture::SetSpiral(bool spiral)
{
    m_spiral = spiral;
    update();
}

void TStepPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    StartPicture(p, this);
    const QFontMetricsF fm(p.font());

    if (!m_spiral) {
        // Three passes with their points: du between two points, dv between two passes.
        const qreal left = 12, right = width() - fm.horizontalAdvance("dv") - 22;
        const qreal top = fm.height() + 12, bottom = height() - 12;
        const int passes = 3, points = 7;
        const qreal gap = std::min<qreal>((bottom - top) / (passes - 1), 2.2 * fm.height());
        const qreal du = (right - left) / (points - 1);
        for (int i = 0; i < passes; ++i) {
            const qreal y = top + i * gap;
            p.setPen(Pen(PassColour, 2.0));
            p.drawLine(QPointF(left, y), QPointF(right, y));
            p.setPen(Qt::NoPen);
            p.setBrush(PassColour.darker(150));
            for (int k = 0; k < points; ++k)
                p.drawEllipse(QPointF(left + k * du, y), 3.0, 3.0);
        }
        const qreal ya = top - 8;
        const QPointF a(left + 2 * du, ya), b(left + 3 * du, ya);
        Tick(p, QPointF(a.x(), top - 4), QPointF(0, 1), 6);
        Tick(p, QPointF(b.x(), top - 4), QPointF(0, 1), 6);
        p.setPen(Ink);
        Dimension(p, a, b, "du", QPointF((a.x() + b.x()) / 2, ya - fm.height() / 2 - 1));
        const qreal xd = right + 10;
        Tick(p, QPointF(right + 6, top), QPointF(1, 0), 6);
        Tick(p, QPointF(right + 6, top + gap), QPointF(1, 0), 6);
        Dimension(p, QPointF(xd, top), QPointF(xd, top + gap), Label(),
                  QPointF(xd + fm.horizontalAdvance(Label()) / 2 + 5, top + gap / 2));
        return;
    }

    // The turns of the spiral on the workpiece: the pitch between two turns along the axis.
    const qreal top = 8, bottom = fm.height() + 16;
    const qreal ry = std::max<qreal>(10, std::min((height() - top - bottom) / 2, width() / 4.0));
    const qreal rx = ry * 0.25;
    const qreal cy = (top + height() - bottom) / 2;
    const qreal xLeft = rx + 10, xRight = width() - 2 * rx - 10;
    DrawWorkpiece(p, xLeft, xRight, cy, ry, rx);
    const double turns = 4.5;
    const qreal pitch = (xRight - xLeft) / turns;
    const int steps = 240;
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < steps; ++i) {
        const double t0 = turns * 2 * Pi * i / steps, t1 = turns * 2 * Pi * (i + 1) / steps;
        const QPointF q0 = RingPoint(xLeft + pitch * t0 / (2 * Pi), cy, rx, ry, t0);
        const QPointF q1 = RingPoint(xLeft + pitch * t1 / (2 * Pi), cy, rx, ry, t1);
        const bool nearSide = std::cos((t0 + t1) / 2) < 0;
        p.setPen(nearSide ? Pen(PassColour, 2.0) : Pen(ReturnColour, 1.0, Qt::DashLine));
        p.drawLine(q0, q1);
    }
    // Where two turns touch the bottom of the workpiece: the pitch between them.
    const qreal x1 = xLeft + pitch * 1.75, x2 = xLeft + pitch * 2.75;
    const qreal yd = cy + ry + 8;
    Tick(p, QPointF(x1, cy + ry + 5), QPointF(0, 1), 5);
    Tick(p, QPointF(x2, cy + ry + 5), QPointF(0, 1), 5);
    Dimension(p, QPointF(x1, yd), QPointF(x2, yd), Label(), QPointF((x1 + x2) / 2, yd + fm.height() / 2 + 2));
}

// ================================================================================================
// Start point

TStartCornerPicture::TStartCornerPicture(QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < 4; ++i) {
        m_corner[i] = new QRadioButton(this);
        connect(m_corner[i], &QRadioButton::toggled, this, [this] { update(); });
    }
}

void TStartCornerPicture::SetPattern(bool alongV, int directionMode)
{
    m_alongV = alongV;
    m_directionMode = directionMode;
    update();
}

namespace {

// Room around the machined area: for the name and arrow of V at the left, of Z below it, and for
// half a radio button above and to the right.
struct MARGINS {
    qreal left, top, right, bottom;
};

MARGINS AreaMargins(const QWidget* w)
{
    const qreal half = w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) / 2.0 + 3;
    const QFontMetricsF fm(BoldFont(w));
    return {std::max<qreal>(half, fm.horizontalAdvance("V") + 16), half, half, std::max<qreal>(half, fm.height() + 12)};
}

} // namespace

QRectF TStartCornerPicture::Area() const
{
    const MARGINS m = AreaMargins(this);
    return QRectF(m.left, m.top, width() - m.left - m.right, height() - m.top - m.bottom);
}

QSize TStartCornerPicture::sizeHint() const
{
    const MARGINS m = AreaMargins(this);
    return QSize(qRound(m.left + m.right + 200), qRound(m.top + m.bottom + 120));
}

QSize TStartCornerPicture::minimumSizeHint() const
{
    const MARGINS m = AreaMargins(this);
    return QSize(qRound(m.left + m.right + 120), qRound(m.top + m.bottom + 80));
}

void TStartCornerPicture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceCorners();
}

void TStartCornerPicture::PlaceCorners()
{
    const QRectF a = Area();
    const QPointF corners[4] = {a.bottomLeft(), a.bottomRight(), a.topRight(), a.topLeft()};
    for (int i = 0; i < 4; ++i) {
        QRadioButton* b = m_corner[i];
        const QSize size = b->sizeHint();
        // The button's round mark, not its box, sits on the corner.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.rect = QRect(QPoint(0, 0), size);
        const QPointF mark = QRectF(style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, b)).center();
        b->setGeometry(QRect((corners[i] - mark).toPoint(), size));
    }
}

int TStartCornerPicture::StartCorner() const
{
    for (int i = 0; i < 4; ++i)
        if (m_corner[i]->isChecked())
            return i;
    for (int i = 0; i < 4; ++i)
        if (m_corner[i]->isEnabled())
            return i;
    return 0;
}

void TStartCornerPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    StartPicture(p, this);
    const QFontMetricsF fm(p.font());
    const QRectF area = Area();
    p.setPen(Pen(Ink, 1.2));
    p.setBrush(AreaColour);
    p.drawRect(area);

    // The axes: Z across below the area, V up at its left.
    const qreal zy = area.bottom() + (height() - area.bottom()) / 2 + 2;
    const QPointF z0(area.center().x() - area.width() * 0.2, zy), z1(area.center().x() + area.width() * 0.2, zy);
    p.setPen(Pen(Ink, 1.2));
    p.drawLine(z0, z1 - QPointF(4, 0));
    Head(p, z1, QPointF(1, 0), 8, Ink);
    p.setPen(Ink);
    Name(p, z1 + QPointF(fm.horizontalAdvance("Z") / 2 + 5, 0), "Z");
    const qreal vx = area.left() / 2;
    const QPointF v0(vx, area.center().y() + area.height() * 0.2), v1(vx, area.center().y() - area.height() * 0.2);
    p.setPen(Pen(Ink, 1.2));
    p.drawLine(v0, v1 + QPointF(0, 4));
    Head(p, v1, QPointF(0, -1), 8, Ink);
    p.setPen(Ink);
    Name(p, v1 - QPointF(0, fm.height() / 2 + 2), "V");

    // The passes, clear of the radio buttons on the corners: in (Z, V) from 0 to 1, beginning at
    // the start corner, bi-directional (each pass back along the last) or one way (a return move
    // to the beginning of the next pass).
    const qreal inset = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) + 3;
    const QRectF inner = area.adjusted(inset, inset * 0.8, -inset, -inset * 0.8);
    auto at = [&inner](double z, double v) {
        return QPointF(inner.left() + z * inner.width(), inner.bottom() - v * inner.height());
    };
    const int corner = StartCorner();
    const double zStart = (corner == 1 || corner == 2) ? 1 : 0;
    const double vStart = corner >= 2 ? 1 : 0;
    const bool zigzag = m_directionMode == 0;
    const int passes = 5;
    QPointF previousEnd;
    for (int i = 0; i < passes; ++i) {
        const double step = static_cast<double>(i) / (passes - 1);
        const bool back = zigzag && i % 2 == 1;
        QPointF from, to;
        if (m_alongV) {
            const double z = zStart ? 1 - step : step;
            const double v = back ? 1 - vStart : vStart;
            from = at(z, v);
            to = at(z, 1 - v);
        } else {
            const double v = vStart ? 1 - step : step;
            const double z = back ? 1 - zStart : zStart;
            from = at(z, v);
            to = at(1 - z, v);
        }
        if (i > 0) {
            p.setPen(zigzag ? Pen(PassColour, 2.0) : Pen(ReturnColour, 1.2, Qt::DashLine));
            p.drawLine(previousEnd, from);
        }
        p.setPen(Pen(PassColour, 2.0));
        p.drawLine(from, to);
        Head(p, (from + to) / 2 + (to - from) * 0.08, to - from, 9, PassColour);
        previousEnd = to;
    }
    // Where the first pass begins.
    const QPointF first = at(zStart, vStart);
    p.setPen(Pen(StartColour.darker(140), 1.0));
    p.setBrush(StartColour);
    p.drawEllipse(first, 4.5, 4.5);
}
