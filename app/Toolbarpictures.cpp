/*
 * Draws the tool bar pictures with QPainter calls, so no image data is loaded. ToolPictureIcon is
 * the way in for a whole icon: it has PaintToolPicture render the normal picture at two sizes and
 * derives the hot and disabled variants from that result pixel by pixel. PaintToolPicture sets up
 * a transparent, antialiased and scaled canvas, then Paint picks the routine for the enumerator.
 * The Paint routines share one coordinate square, ToolPictureSize units to a side with y running
 * down, and build on the Draw helpers. Later shapes cover earlier ones, so the order of calls is
 * the depth order. Pen and brush carry over from one call to the next, so a routine sets what it
 * needs before drawing.
 */
#include "app/Toolbarpictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>

namespace {

// Outline colour of every picture: dark enough to read on a light tool bar.
const QColor Ink(40, 44, 52);

// The width is in picture units, not pixels, so an outline grows with the painter's scale. Round
// caps reach half the width beyond the end points of a line.
QPen Line(const QColor& c, qreal width = 1.0)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A straight arrow with a filled head.
void DrawArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width, qreal head)
{
    // The head is built from the unit direction u and its perpendicular n. For the import arrow
    // from (2, 2) to (13, 13) with head 6.5, the base of the head lies 6.5 back at about (8.4,
    // 8.4) and its corners 3.9 to either side. Pen and brush are left changed on return.
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // Equal end points have no direction, and the division below would be by zero, so nothing at
    // all is drawn.
    if (len <= 0)
        return;
    const QPointF u = d / len, n(-u.y(), u.x());
    p.setPen(Line(colour, width));
    // The shaft stops 0.8 of the head length before the tip, inside the head, so that its round
    // cap does not show beyond the point and no gap opens at the base.
    p.drawLine(from, to - u * head * 0.8);
    QPolygonF tip;
    tip << to << to - u * head + n * head * 0.6 << to - u * head - n * head * 0.6;
    p.setPen(Line(colour, 0.8));
    p.setBrush(colour);
    p.drawPolygon(tip);
}

// An arc of the ellipse in rect from start over span degrees (Qt's sense: counter-clockwise on
// the screen), with a filled head at its end.
void DrawArcArrow(QPainter& p, const QRectF& rect, qreal start, qreal span, const QColor& colour, qreal width,
                  qreal head)
{
    // Moving to the start of the arc first matters: arcTo joins the current point to the arc with
    // a straight line, which would otherwise come from the origin.
    QPainterPath arc;
    arc.arcMoveTo(rect, start);
    arc.arcTo(rect, start, span);
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(colour, width));
    p.drawPath(arc);
    // Direction at the end: the tangent of the ellipse there.
    const qreal a = (start + span) * M_PI / 180.0;
    // The sine is subtracted because y runs down while the angle counts counter-clockwise. Example
    // from PaintRotate: start 200 and span -290 end at -90 degrees, the lowest point (12, 21.5) of
    // the circle about (12, 12).
    const qreal rx = rect.width() / 2, ry = rect.height() / 2;
    const QPointF end(rect.center().x() + rx * std::cos(a), rect.center().y() - ry * std::sin(a));
    // The derivative of the ellipse points along growing angles, so a negative span turns it
    // round. In the PaintRotate example the tangent becomes (-9.5, 0): a clockwise arrow moves
    // left at the bottom.
    const qreal sign = span >= 0 ? 1.0 : -1.0;
    QPointF t(-rx * std::sin(a) * sign, -ry * std::cos(a) * sign);
    const qreal tl = std::hypot(t.x(), t.y());
    // Only a rectangle without extent along the tangent gets here with length zero; the arc is
    // then left without a head.
    if (tl <= 0)
        return;
    t /= tl;
    const QPointF n(-t.y(), t.x());
    QPolygonF tip;
    // The head straddles the end of the arc, 0.7 of its size ahead and 0.5 behind, so it reaches
    // past the angle given by start and span. Leave room for that in the gap of a nearly closed
    // arc.
    tip << end + t * head * 0.7 << end - t * head * 0.5 + n * head * 0.65 << end - t * head * 0.5 - n * head * 0.65;
    p.setPen(Line(colour, 0.8));
    p.setBrush(colour);
    p.drawPolygon(tip);
}

// A magnifier: the lens about c with radius r, the handle towards the lower right.
void DrawMagnifier(QPainter& p, QPointF c, qreal r, qreal handle, bool plus)
{
    // A unit vector along the diagonal, so distances along it are true lengths.
    const QPointF u(M_SQRT1_2, M_SQRT1_2);
    p.setPen(Line(QColor(90, 60, 30), 3.2));
    // The handle is drawn before the lens, which hides its inner round cap. Its length counts from
    // the rim: radius 6.8 and handle 11 about (9.5, 9.5) end near (22.1, 22.1).
    p.drawLine(c + u * (r + 0.8), c + u * (r + handle));
    // The bright centre is shifted to the upper left as a highlight. The far rim lies outside the
    // gradient's radius and simply takes the last colour.
    QRadialGradient glass(c - QPointF(r * 0.35, r * 0.35), r * 1.3);
    glass.setColorAt(0, QColor(245, 252, 255));
    glass.setColorAt(1, QColor(150, 200, 235));
    p.setBrush(glass);
    p.setPen(Line(Ink, 1.8));
    p.drawEllipse(c, r, r);
    if (plus) {
        p.setPen(Line(QColor(20, 70, 150), 1.6));
        p.drawLine(c - QPointF(r * 0.5, 0), c + QPointF(r * 0.5, 0));
        p.drawLine(c - QPointF(0, r * 0.5), c + QPointF(0, r * 0.5));
    }
}

// A scan: a small triangle mesh on a blob of grey-blue.
void DrawMesh(QPainter& p, QPointF at, qreal s)
{
    // The first six points go round the hull in order and the seventh lies inside; both loops
    // below rely on this. The points span 11 units before scaling, so s = 1.2 gives a mesh about
    // 13.2 wide.
    const QPointF pts[] = {at + QPointF(0, 3) * s,  at + QPointF(5, 0) * s,  at + QPointF(10, 2) * s,
                           at + QPointF(11, 8) * s, at + QPointF(6, 11) * s, at + QPointF(1, 9) * s,
                           at + QPointF(5.5, 5.5) * s};
    QPolygonF hull;
    for (int i = 0; i < 6; ++i)
        hull << pts[i];
    QLinearGradient g(pts[1], pts[4]);
    g.setColorAt(0, QColor(215, 225, 240));
    g.setColorAt(1, QColor(140, 160, 195));
    p.setBrush(g);
    p.setPen(Line(QColor(40, 60, 110), 1.0));
    p.drawPolygon(hull);
    p.setPen(Line(QColor(60, 85, 140), 0.7));
    // Joining the inner point to each hull corner splits the hull into six triangles.
    for (int i = 0; i < 6; ++i)
        p.drawLine(pts[6], pts[i]);
}

// A tool path: a polyline with its points marked.
void DrawPath(QPainter& p, const QPolygonF& path, const QColor& colour)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(colour, 1.6));
    p.drawPolyline(path);
    p.setPen(Qt::NoPen);
    // The dots are 2.4 across against a line width of 1.6, and darker, so they stand out from the
    // line they are drawn over.
    p.setBrush(colour.darker(140));
    for (const QPointF& q : path)
        p.drawEllipse(q, 1.2, 1.2);
}

// Painted from back to front: the flap covers the sheet from y = 11 down, leaving only its upper
// strip in view.
void PaintOpen(QPainter& p)
{
    // Back of the folder with its tab.
    QPolygonF back;
    back << QPointF(2, 5) << QPointF(9, 5) << QPointF(11, 7.5) << QPointF(20, 7.5) << QPointF(20, 19.5)
         << QPointF(2, 19.5);
    p.setPen(Line(QColor(120, 85, 10), 1.0));
    p.setBrush(QColor(220, 165, 40));
    p.drawPolygon(back);
    // A sheet inside.
    p.setBrush(Qt::white);
    p.setPen(Line(QColor(150, 150, 150), 0.8));
    p.drawRect(QRectF(5, 8.5, 12, 8));
    // The front flap, opened towards the viewer.
    QPolygonF front;
    // The upper edge is shifted to the right of the lower one, which makes the flap lean.
    front << QPointF(6, 11) << QPointF(23, 11) << QPointF(19.5, 20.5) << QPointF(2, 20.5);
    QLinearGradient g(0, 11, 0, 20.5);
    g.setColorAt(0, QColor(255, 230, 120));
    g.setColorAt(1, QColor(240, 190, 60));
    p.setBrush(g);
    p.setPen(Line(QColor(120, 85, 10), 1.0));
    p.drawPolygon(front);
}

void PaintSave(QPainter& p)
{
    QPainterPath body;
    body.moveTo(3, 3);
    body.lineTo(18, 3);
    body.lineTo(21, 6);
    body.lineTo(21, 21);
    body.lineTo(3, 21);
    body.closeSubpath();
    p.setPen(Line(QColor(20, 45, 95), 1.0));
    p.setBrush(QColor(55, 105, 190));
    p.drawPath(body);
    // Metal shutter with its window.
    p.setBrush(QColor(205, 210, 220));
    p.setPen(Line(QColor(90, 95, 110), 0.8));
    p.drawRect(QRectF(7, 3, 10, 6.5));
    // The window gets the body's colour, so it looks like an opening in the shutter.
    p.setBrush(QColor(55, 105, 190));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(13.5, 4.2, 2, 4));
    // Label.
    p.setBrush(Qt::white);
    p.setPen(Line(QColor(90, 95, 110), 0.8));
    p.drawRect(QRectF(6, 12.5, 12, 8.5));
    p.setPen(Line(QColor(150, 160, 180), 0.9));
    p.drawLine(QPointF(8, 15.5), QPointF(16, 15.5));
    p.drawLine(QPointF(8, 18), QPointF(16, 18));
}

// The arrow's tip ends on the mesh, whereas in PaintExport its tail starts there; the direction
// tells the two pictures apart. The mesh comes first in both so the arrow stays on top.
void PaintImport(QPainter& p)
{
    DrawMesh(p, QPointF(9.5, 9.5), 1.2);
    DrawArrow(p, QPointF(2, 2), QPointF(13, 13), QColor(30, 150, 40), 2.6, 6.5);
}

void PaintExport(QPainter& p)
{
    DrawMesh(p, QPointF(1, 9.5), 1.2);
    DrawArrow(p, QPointF(9, 15), QPointF(22, 2), QColor(215, 90, 20), 2.6, 6.5);
}

void PaintProperties(QPainter& p)
{
    QPolygonF page;
    page << QPointF(4, 2) << QPointF(15, 2) << QPointF(19, 6) << QPointF(19, 22) << QPointF(4, 22);
    p.setBrush(Qt::white);
    p.setPen(Line(QColor(90, 95, 110), 1.0));
    p.drawPolygon(page);
    p.setPen(Line(QColor(150, 160, 180), 1.0));
    // The disc drawn next covers the right end of the lowest text line, so it has to follow these
    // lines.
    for (qreal y : {6.5, 9.5, 12.5})
        p.drawLine(QPointF(6.5, y), QPointF(14, y));
    // The information mark.
    p.setPen(Line(QColor(20, 60, 140), 1.0));
    p.setBrush(QColor(45, 110, 210));
    p.drawEllipse(QPointF(16, 16.5), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 13.3), 1.2, 1.2);
    p.drawRoundedRect(QRectF(15, 15.2, 2, 5.3), 0.6, 0.6);
}

void PaintPan(QPainter& p)
{
    const QColor c(25, 80, 160);
    const QPointF m(12, 12);
    // The four arrows all start at the middle, and the disc drawn afterwards hides where their
    // shafts meet.
    for (QPointF to : {QPointF(12, 1.5), QPointF(12, 22.5), QPointF(1.5, 12), QPointF(22.5, 12)})
        DrawArrow(p, m, to, c, 2.2, 5.5);
    p.setPen(Line(Ink, 0.8));
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(m, 2.2, 2.2);
}

void PaintRotate(QPainter& p)
{
    // A ball, and an arrow going round it.
    QRadialGradient ball(QPointF(10.5, 10.5), 6);
    ball.setColorAt(0, QColor(255, 255, 255));
    ball.setColorAt(1, QColor(150, 170, 200));
    p.setBrush(ball);
    p.setPen(Line(QColor(70, 85, 110), 0.8));
    p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
    // The negative span runs clockwise and leaves a gap of 70 degrees at the lower left, where the
    // head sits.
    DrawArcArrow(p, QRectF(2.5, 2.5, 19, 19), 200, -290, QColor(25, 80, 160), 2.2, 6.5);
}

void PaintZoom(QPainter& p) { DrawMagnifier(p, QPointF(9.5, 9.5), 6.8, 11, true); }

void PaintZoomAll(QPainter& p)
{
    p.setPen(Line(QColor(25, 80, 160), 2.0));
    p.setBrush(Qt::NoBrush);
    // Each bracket has arms of length l from a corner of the square a to b, which leaves 20 - 2 *
    // 5.5 = 9 units open in the middle of each side.
    const qreal a = 2, b = 22, l = 5.5;
    p.drawPolyline(QPolygonF({QPointF(a, a + l), QPointF(a, a), QPointF(a + l, a)}));
    p.drawPolyline(QPolygonF({QPointF(b - l, a), QPointF(b, a), QPointF(b, a + l)}));
    p.drawPolyline(QPolygonF({QPointF(a, b - l), QPointF(a, b), QPointF(a + l, b)}));
    p.drawPolyline(QPolygonF({QPointF(b - l, b), QPointF(b, b), QPointF(b, b - l)}));
    DrawMagnifier(p, QPointF(10.5, 10.5), 4.6, 6.5, false);
}

void PaintZoomWindow(QPainter& p)
{
    // The fill is translucent, so the tool bar's colour shows through the window. The lens is
    // opaque and covers the window's lower right corner.
    p.setBrush(QColor(255, 255, 255, 150));
    // Flat caps keep the gaps between dashes open; round caps would lengthen each dash by the
    // pen's width.
    p.setPen(QPen(QColor(25, 80, 160), 1.4, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawRect(QRectF(1.5, 2.5, 16, 12));
    DrawMagnifier(p, QPointF(14.5, 14.5), 4.6, 6.5, true);
}

// An isometric cube with its top at top, faces shaded.
void DrawCube(QPainter& p, QPointF c, qreal s, const QColor& base)
{
    // The factors 0.87 and 0.5 approximate the cosine and sine of 30 degrees. The point c is both
    // the centre of the outline and the near corner where the three visible faces meet, so the
    // cube reaches s above and below it.
    const QPointF top = c + QPointF(0, -s), left = c + QPointF(-s * 0.87, -s * 0.5),
                  right = c + QPointF(s * 0.87, -s * 0.5), bl = c + QPointF(-s * 0.87, s * 0.5),
                  br = c + QPointF(s * 0.87, s * 0.5), bottom = c + QPointF(0, s);
    p.setPen(Line(Ink, 0.9));
    // The light comes from above: the top face is lighter than the base colour, the left one has
    // it unchanged and the right one is darker.
    p.setBrush(base.lighter(140));
    p.drawPolygon(QPolygonF({top, right, c, left}));
    p.setBrush(base);
    p.drawPolygon(QPolygonF({left, c, bottom, bl}));
    p.setBrush(base.darker(135));
    p.drawPolygon(QPolygonF({c, right, br, bottom}));
}

void PaintViewAlong(QPainter& p)
{
    DrawCube(p, QPointF(14.5, 14), 8, QColor(120, 170, 230));
    // An eye looking at the cube.
    QPainterPath eye;
    // A quadratic curve reaches only halfway to its control point, so the lids peak at y = 3.25
    // and 8.75. The iris of radius 2.2 about y = 6 just fits between them.
    eye.moveTo(0.5, 6);
    eye.quadTo(5, 0.5, 9.5, 6);
    eye.quadTo(5, 11.5, 0.5, 6);
    p.setPen(Line(Ink, 0.9));
    p.setBrush(Qt::white);
    p.drawPath(eye);
    p.setBrush(QColor(40, 110, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(5, 6), 2.2, 2.2);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(5, 6), 1.0, 1.0);
}

void PaintLastView(QPainter& p)
{
    // A view: sky and a hill in a frame.
    const QRectF frame(5.5, 2.5, 17, 13);
    QLinearGradient sky(0, frame.top(), 0, frame.bottom());
    sky.setColorAt(0, QColor(120, 180, 240));
    sky.setColorAt(1, QColor(220, 240, 255));
    p.setBrush(sky);
    p.setPen(Line(Ink, 1.0));
    p.drawRect(frame);
    QPainterPath hill;
    // The hill follows the frame's left, bottom and right edges exactly, so it fills the lower
    // part of the view without sticking out.
    hill.moveTo(frame.left(), frame.bottom());
    hill.lineTo(frame.left(), 12);
    hill.quadTo(11, 6.5, 16, 11);
    hill.quadTo(19, 9, frame.right(), 11);
    hill.lineTo(frame.right(), frame.bottom());
    hill.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 160, 70));
    p.drawPath(hill);
    p.setPen(Line(Ink, 1.0));
    p.setBrush(Qt::NoBrush);
    // The frame is outlined a second time because the hill has covered the inner half of its line.
    // The brush is off by now, or this would fill the whole view.
    p.drawRect(frame);
    // Back to the previous one.
    DrawArrow(p, QPointF(15, 19.5), QPointF(1, 19.5), QColor(25, 80, 160), 2.8, 6.5);
}

// A box: front face and back face joined at the corners.
void DrawBox(QPainter& p, const QRectF& front, const QRectF& back, const QColor& colour)
{
    // The back face and the joining edges come first, and the front face goes over them with alpha
    // 200, so they remain faintly visible through it.
    p.setPen(Line(Ink, 0.9));
    QColor side = colour;
    side.setAlpha(140);
    p.setBrush(side);
    p.drawRect(back);
    // Both arrays list the corners in the same order, so equal indices belong to one edge of the
    // box.
    const QPointF f[4] = {front.topLeft(), front.topRight(), front.bottomRight(), front.bottomLeft()};
    const QPointF b[4] = {back.topLeft(), back.topRight(), back.bottomRight(), back.bottomLeft()};
    for (int i = 0; i < 4; ++i)
        p.drawLine(f[i], b[i]);
    QColor face = colour.lighter(125);
    face.setAlpha(200);
    p.setBrush(face);
    p.drawRect(front);
}

void PaintPerspective(QPainter& p)
{
    // Looking into a box: its edges run towards one point, the far face is small.
    const QRectF front(2, 2, 20, 20), back(9, 9, 6, 6);
    // Both squares are centred on (12, 12), which is why the edges joining their corners aim at
    // one point.
    const QPointF f[4] = {front.topLeft(), front.topRight(), front.bottomRight(), front.bottomLeft()};
    const QPointF b[4] = {back.topLeft(), back.topRight(), back.bottomRight(), back.bottomLeft()};
    const QColor shade[4] = {QColor(250, 200, 130), QColor(225, 150, 70), QColor(190, 115, 45), QColor(235, 170, 95)};
    p.setPen(Line(Ink, 0.9));
    for (int i = 0; i < 4; ++i) {
        p.setBrush(shade[i]);
        // Wall i lies between corners i and i + 1, in the order top, right, bottom, left, matching
        // the shades. The remainder closes the ring: wall 3 uses corners 3 and 0.
        p.drawPolygon(QPolygonF({f[i], f[(i + 1) % 4], b[(i + 1) % 4], b[i]}));
    }
    p.setBrush(QColor(255, 235, 190));
    p.drawRect(back);
}

void PaintParallel(QPainter& p)
{
    // Two squares of equal size, shifted by (8, -6), so the joining edges are parallel, in
    // contrast to PaintPerspective.
    DrawBox(p, QRectF(2, 9, 12, 12), QRectF(10, 3, 12, 12), QColor(90, 170, 110));
}

void PaintSpin(QPainter& p)
{
    // A turned part standing on its axis.
    QLinearGradient g(6, 0, 18, 0);
    g.setColorAt(0, QColor(170, 120, 60));
    g.setColorAt(0.45, QColor(250, 215, 150));
    g.setColorAt(1, QColor(150, 100, 45));
    QPainterPath part;
    // The right side mirrors the left about the axis x = 12: 8 pairs with 16, 5 with 19, 11 with
    // 13 and 7 with 17. Change both sides together, or the part no longer looks turned.
    part.moveTo(8, 4);
    part.cubicTo(5, 9, 11, 11, 7, 20);
    part.lineTo(17, 20);
    part.cubicTo(13, 11, 19, 9, 16, 4);
    part.closeSubpath();
    p.setBrush(g);
    p.setPen(Line(QColor(90, 60, 20), 0.9));
    p.drawPath(part);
    p.setPen(QPen(Ink, 0.8, Qt::DashLine));
    p.drawLine(QPointF(12, 1), QPointF(12, 23));
    // The arrow round it.
    DrawArcArrow(p, QRectF(1.5, 9, 21, 7), 215, 290, QColor(210, 50, 40), 1.9, 5.5);
}

void PaintMeasure(QPainter& p)
{
    // The ruler is drawn level about the origin; the translation places it at the picture's centre
    // and the negative angle lifts its right end. Restoring afterwards brings back the scale set
    // by PaintToolPicture.
    p.save();
    p.translate(12, 12);
    p.rotate(-40);
    const QRectF bar(-12, -3.8, 24, 7.6);
    p.setBrush(QColor(250, 215, 60));
    p.setPen(Line(QColor(110, 85, 10), 1.0));
    p.drawRect(bar);
    p.setPen(Line(QColor(60, 45, 5), 0.9));
    for (int k = 0; k <= 10; ++k) {
        const qreal x = -10 + 2 * k;
        // Marks start at the upper edge in three lengths: 4.6 for k = 0, 5 and 10, 3 for the other
        // even k, and 2 for the remaining odd ones.
        p.drawLine(QPointF(x, -3.8), QPointF(x, k % 5 == 0 ? 0.8 : (k % 2 == 0 ? -0.8 : -1.8)));
    }
    p.restore();
}

void PaintColors(QPainter& p)
{
    QPainterPath palette;
    palette.addEllipse(QRectF(1.5, 3, 21, 17));
    QPainterPath hole;
    hole.addEllipse(QPointF(15.5, 15), 2.2, 2);
    QPainterPath notch;
    notch.addEllipse(QPointF(21, 15.5), 3, 2.5);
    // Subtracting the shapes really removes them from the path, so the background shows through
    // the hole and the outline follows the notch in the right rim.
    palette = palette.subtracted(hole).subtracted(notch);
    p.setBrush(QColor(215, 175, 120));
    p.setPen(Line(QColor(110, 75, 30), 1.0));
    p.drawPath(palette);
    const struct {
        QPointF at;
        QColor colour;
    } blobs[] = {{{6.5, 8.5}, QColor(220, 40, 40)}, {{11.5, 6.5}, QColor(250, 210, 30)},
                 {{16.5, 8}, QColor(40, 90, 220)}, {{6.5, 14}, QColor(40, 170, 60)}};
    p.setPen(Line(QColor(60, 40, 20), 0.6));
    for (const auto& b : blobs) {
        p.setBrush(b.colour);
        p.drawEllipse(b.at, 2.4, 2.1);
    }
}

void PaintUndo(QPainter& p)
{
    QPainterPath arc;
    arc.moveTo(19, 20);
    // The curve ends at (9, 7.5), inside the triangle drawn next, so the head covers its round
    // cap.
    arc.cubicTo(23, 12, 17, 5, 9, 7.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(QColor(120, 50, 150), 2.8));
    p.drawPath(arc);
    QPolygonF tip;
    tip << QPointF(2, 9) << QPointF(10.5, 2.5) << QPointF(11, 13);
    p.setPen(Line(QColor(120, 50, 150), 0.8));
    p.setBrush(QColor(120, 50, 150));
    p.drawPolygon(tip);
}

void PaintMoveRotate(QPainter& p)
{
    DrawCube(p, QPointF(9, 14), 6.5, QColor(235, 140, 50));
    DrawArrow(p, QPointF(14, 19), QPointF(23, 19), QColor(25, 80, 160), 2.2, 5);
    // The arc runs clockwise over the top from 120 to -30 degrees and ends at the right, heading
    // down.
    DrawArcArrow(p, QRectF(8, 1, 14, 14), 120, -150, QColor(30, 150, 40), 2.0, 5.5);
}

void PaintTool(QPainter& p)
{
    // Shank.
    QLinearGradient steel(8, 0, 16, 0); // shank
    steel.setColorAt(0, QColor(130, 135, 145));
    steel.setColorAt(0.4, QColor(235, 238, 242));
    steel.setColorAt(1, QColor(110, 115, 125));
    p.setBrush(steel);
    p.setPen(Line(QColor(60, 65, 75), 0.9));
    p.drawRect(QRectF(8, 1, 8, 9));
    // Fluted cutting part with a ball end.
    QLinearGradient gold(7.5, 0, 16.5, 0);
    gold.setColorAt(0, QColor(170, 120, 20));
    gold.setColorAt(0.4, QColor(255, 220, 110));
    gold.setColorAt(1, QColor(150, 100, 15));
    QPainterPath body;
    body.moveTo(7.5, 10);
    body.lineTo(16.5, 10);
    body.lineTo(16.5, 18);
    // The arc begins at (16.5, 18), where the side line ended, and its negative span takes it
    // through the lowest point (12, 22.5) to (7.5, 18). A positive span would bulge up into the
    // body.
    body.arcTo(QRectF(7.5, 13.5, 9, 9), 0, -180);
    body.closeSubpath();
    p.setBrush(gold);
    p.drawPath(body);
    p.save();
    // The flute lines run from x = 7 to 17, wider than the body, and are cut off at its outline.
    // The restore below removes this clip again.
    p.setClipPath(body);
    p.setPen(Line(QColor(110, 70, 10), 1.0));
    for (qreal y = 8; y < 24; y += 3.2)
        p.drawLine(QPointF(7, y + 3.5), QPointF(17, y));
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(QColor(60, 65, 75), 0.9));
    // The flutes have painted over the inner half of the outline, so it is drawn again, without a
    // brush that would cover them.
    p.drawPath(body);
}

void PaintStrategy(QPainter& p)
{
    // The surface patch and the passes laid over it, back and forth.
    p.setBrush(QColor(250, 240, 210));
    p.setPen(Line(QColor(150, 120, 60), 1.0));
    p.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 2, 2);
    QPolygonF zigzag;
    for (int i = 0; i < 5; ++i) {
        const qreal y = 4.5 + i * 3.8;
        // Alternating the direction starts each pass at the side where the last one ended, so the
        // polyline joins them with short vertical steps rather than diagonals.
        if (i % 2 == 0)
            zigzag << QPointF(4, y) << QPointF(20, y);
        else
            zigzag << QPointF(20, y) << QPointF(4, y);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(QColor(200, 40, 40), 1.5));
    p.drawPolyline(zigzag);
}

void PaintCalculate(QPainter& p)
{
    // The outline of a turned part and the path of the tool just outside it.
    QPainterPath part;
    part.moveTo(1, 23);
    part.lineTo(1, 17);
    part.cubicTo(6, 17, 7, 11, 12, 13);
    part.cubicTo(16, 15, 18, 10, 23, 11);
    part.lineTo(23, 23);
    part.closeSubpath();
    QLinearGradient g(0, 10, 0, 23);
    g.setColorAt(0, QColor(200, 205, 215));
    g.setColorAt(1, QColor(120, 125, 140));
    p.setBrush(g);
    p.setPen(Line(QColor(70, 75, 90), 0.9));
    p.drawPath(part);
    QPolygonF path;
    // These points are chosen by hand to stay above the part's curve; nothing computes them from
    // it, so a changed outline needs a changed path.
    path << QPointF(1.5, 13) << QPointF(5, 12.5) << QPointF(8, 8.5) << QPointF(12, 9) << QPointF(15, 10.5)
         << QPointF(18.5, 7) << QPointF(22.5, 7);
    DrawPath(p, path, QColor(215, 40, 40));
    // Where the tool is now.
    DrawArrow(p, QPointF(18.5, 0.5), QPointF(18.5, 5.5), QColor(25, 80, 160), 1.8, 4);
}

void PaintLayers(QPainter& p)
{
    const QColor colours[3] = {QColor(60, 110, 200), QColor(90, 150, 230), QColor(150, 200, 250)};
    for (int i = 0; i < 3; ++i) {
        // The plates are stacked from the bottom up at y = 17, 11.5 and 6. Each is 10 high but
        // only 5.5 above the last, so it overlaps the one below, and the colours get lighter
        // towards the top.
        const qreal y = 17 - i * 5.5;
        QPolygonF plate;
        plate << QPointF(12, y - 5) << QPointF(22.5, y) << QPointF(12, y + 5) << QPointF(1.5, y);
        p.setBrush(colours[i]);
        p.setPen(Line(QColor(20, 45, 95), 1.0));
        p.drawPolygon(plate);
    }
}

void PaintDeleteToolPath(QPainter& p)
{
    QPolygonF path;
    path << QPointF(1.5, 16) << QPointF(5, 15) << QPointF(8, 10) << QPointF(12, 11) << QPointF(15, 13)
         << QPointF(18.5, 8.5) << QPointF(22.5, 8.5);
    // The path goes first so that the thick cross lies over it.
    DrawPath(p, path, QColor(215, 40, 40));
    p.setPen(Line(Ink, 3.0));
    p.drawLine(QPointF(6, 6), QPointF(18, 20));
    p.drawLine(QPointF(18, 6), QPointF(6, 20));
}

void Paint(QPainter& p, ToolPicture picture)
{
    // A new picture needs a case here; without one its icon stays fully transparent, as happens
    // for Count.
    switch (picture) {
    case ToolPicture::Open: PaintOpen(p); break;
    case ToolPicture::Save: PaintSave(p); break;
    case ToolPicture::Import: PaintImport(p); break;
    case ToolPicture::Export: PaintExport(p); break;
    case ToolPicture::Properties: PaintProperties(p); break;
    case ToolPicture::Pan: PaintPan(p); break;
    case ToolPicture::Rotate: PaintRotate(p); break;
    case ToolPicture::Zoom: PaintZoom(p); break;
    case ToolPicture::ZoomAll: PaintZoomAll(p); break;
    case ToolPicture::ZoomWindow: PaintZoomWindow(p); break;
    case ToolPicture::ViewAlong: PaintViewAlong(p); break;
    case ToolPicture::LastView: PaintLastView(p); break;
    case ToolPicture::Perspective: PaintPerspective(p); break;
    case ToolPicture::Parallel: PaintParallel(p); break;
    case ToolPicture::Spin: PaintSpin(p); break;
    case ToolPicture::Measure: PaintMeasure(p); break;
    case ToolPicture::Colors: PaintColors(p); break;
    case ToolPicture::Undo: PaintUndo(p); break;
    case ToolPicture::MoveRotate: PaintMoveRotate(p); break;
    case ToolPicture::Tool: PaintTool(p); break;
    case ToolPicture::Strategy: PaintStrategy(p); break;
    case ToolPicture::Calculate: PaintCalculate(p); break;
    case ToolPicture::Layers: PaintLayers(p); break;
    case ToolPicture::DeleteToolPath: PaintDeleteToolPath(p); break;
    case ToolPicture::Count: break;
    }
}

// Each pixel through f(colour) with its alpha kept.
template <class F>
QPixmap MapPixels(const QPixmap& source, F f)
{
    // This format has 32 bits a pixel, which the QRgb access below depends on, and colours not
    // premultiplied by alpha, so f sees true colours even on soft edges. What f returns replaces
    // the whole pixel, so f itself must pass the alpha on.
    QImage img = source.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = f(line[x]);
    }
    QPixmap out = QPixmap::fromImage(img);
    // Taking over the ratio keeps the logical size of the result equal to that of the source.
    out.setDevicePixelRatio(source.devicePixelRatio());
    return out;
}

} // namespace

// The size is in pixels and must be above 0, since a painter cannot draw on a null pixmap.
QPixmap PaintToolPicture(ToolPicture picture, int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing as qreal keeps fractional scales; in integers, any size below ToolPictureSize would
    // give 0.
    p.scale(size / qreal(ToolPictureSize), size / qreal(ToolPictureSize));
    Paint(p, picture);
    return pm;
}

QPixmap HotToolPicture(const QPixmap& normal)
{
    return MapPixels(normal, [](QRgb c) {
        // Moves each channel a fifth of the way to 255 and adds 12: 0 becomes 63 and 100 becomes
        // 143. The cap matters because 250 would give 263, which wraps to a dark 7 in eight bits.
        auto up = [](int v) { return qMin(255, v + (255 - v) / 5 + 12); };
        return qRgba(up(qRed(c)), up(qGreen(c)), up(qBlue(c)), qAlpha(c));
    });
}

QPixmap DisabledToolPicture(const QPixmap& normal)
{
    return MapPixels(normal, [](QRgb c) {
        // Squeezes the greys into 120 to 230, so black turns mid-grey and white light grey. Alpha
        // drops to seven tenths, from 255 to 178, which lets the tool bar show through.
        const int g = 120 + qGray(c) * 110 / 255; // grey, keeping the shapes
        return qRgba(g, g, g, qAlpha(c) * 7 / 10);
    });
}

QIcon ToolPictureIcon(ToolPicture picture)
{
    QIcon icon;
    // The picture is painted anew at the double size rather than enlarged, so QIcon has a sharp
    // one for larger or high-density displays.
    for (int size : {ToolPictureSize, 2 * ToolPictureSize}) {
        const QPixmap normal = PaintToolPicture(picture, size);
        icon.addPixmap(normal, QIcon::Normal);
        icon.addPixmap(HotToolPicture(normal), QIcon::Active);
        icon.addPixmap(DisabledToolPicture(normal), QIcon::Disabled);
    }
    return icon;
}
