/*
 * Draws the program's cursors and icon with QPainter instead of reading image files, and keeps the
 * loaded cursors in a table of 32 numbered slots. A load goes by name through Find, which picks
 * the matching paint function; the resulting pixmap gets its hot spot and is stored in a slot,
 * from where SlotCursor hands it out. Failed loads set errno and then call ShowLastError. The
 * cursor loaders return true on failure, not on success. Pixmaps need a running QGuiApplication,
 * so loading has to wait until one exists.
 */
#include "app/Resinterface.h"

#include "core/Errorandhelp.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int CursorSize = 32;
constexpr int SlotCount = 32;

struct Slots {
    QCursor cursor[SlotCount];
    bool loaded[SlotCount] = {};
};
// Built on first use rather than at program start, so no QCursor is created before the application
// object.
Slots& CursorSlots()
{
    static Slots s;
    return s;
}
std::set<std::string>& Missing()
{
    static std::set<std::string> m;
    return m;
}

QPixmap Blank(int size)
{
    QPixmap pm(size, size);
    // A new QPixmap has undefined content; without the fill, stray pixels would show around the
    // drawing.
    pm.fill(Qt::transparent);
    return pm;
}

// Black outline with a white inside, so the cursors show on every background.
void OutlinedPath(QPainter& p, const QPainterPath& path, qreal width)
{
    p.setBrush(Qt::NoBrush);
    // The black stroke is 2 wider than the white one drawn over it, which leaves a rim of 1 pixel
    // on each side. The order matters: black drawn last would cover the white.
    p.setPen(QPen(Qt::black, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QPainterPath Arrow(QPointF from, QPointF to, qreal head)
{
    QPainterPath path(from);
    path.lineTo(to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    if (len > 0) {
        // u points along the shaft and n across it. From (16,16) to (16,2) with head 5, u is
        // (0,-1) and n is (1,0), so the barbs start at (19.5,7) and (12.5,7). The length test
        // above keeps a zero-length arrow from dividing by zero.
        const QPointF u = d / len, n(-u.y(), u.x());
        path.moveTo(to - u * head + n * head * 0.7);
        path.lineTo(to);
        path.lineTo(to - u * head - n * head * 0.7);
    }
    return path;
}

// Four arrows from the centre: moving the view sideways.
QPixmap PaintPan()
{
    QPixmap pm = Blank(CursorSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(16, 16);
    QPainterPath path;
    path.addPath(Arrow(c, QPointF(16, 2), 5));
    path.addPath(Arrow(c, QPointF(16, 30), 5));
    path.addPath(Arrow(c, QPointF(2, 16), 5));
    path.addPath(Arrow(c, QPointF(30, 16), 5));
    OutlinedPath(p, path, 2);
    return pm;
}

// A circular arrow: turning the view.
QPixmap PaintRot()
{
    QPixmap pm = Blank(CursorSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r(5, 5, 22, 22);
    path.arcMoveTo(r, 60);
    // Qt counts angles counter-clockwise from three o'clock, so the arc runs from 60 to 340
    // degrees and leaves a gap of 80.
    path.arcTo(r, 60, 280);
    const QPointF end = path.currentPosition();
    path.moveTo(end + QPointF(-6, -3));
    path.lineTo(end);
    path.lineTo(end + QPointF(1, -7));
    OutlinedPath(p, path, 2);
    return pm;
}

// A magnifying glass with a plus: drag zoom.
QPixmap PaintZoom()
{
    QPixmap pm = Blank(CursorSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addEllipse(QRectF(3, 3, 17, 17));
    path.moveTo(18, 18);
    path.lineTo(29, 29);
    path.moveTo(7.5, 11.5);
    path.lineTo(15.5, 11.5);
    path.moveTo(11.5, 7.5);
    path.lineTo(11.5, 15.5);
    OutlinedPath(p, path, 2);
    return pm;
}

// A cross-hair with a dashed frame: the zoom window.
QPixmap PaintWindow()
{
    QPixmap pm = Blank(CursorSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cross;
    cross.moveTo(0, 8);
    cross.lineTo(16, 8);
    cross.moveTo(8, 0);
    cross.lineTo(8, 16);
    OutlinedPath(p, cross, 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawRect(QRectF(12.5, 12.5, 17, 13));
    return pm;
}

// A hammer turned by frame k of eight: the busy animation swings it.
QPixmap PaintHammer(int k)
{
    // k is an index from 0 to 7 and is not checked here; Paint derives it from the digits 1 to 8.
    QPixmap pm = Blank(CursorSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Swing back and forth: -40 .. +40 degrees about the end of the handle.
    static const double angles[HammerFrames] = {-40, -20, 0, 20, 40, 20, 0, -20};
    QTransform t;
    // The rotation applies to the drawing before the shift, so the local origin, near the lower
    // end of the handle, stays at (16,28) in every frame.
    t.translate(16, 28);
    t.rotate(angles[k]);
    p.setTransform(t);
    // Handle.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(150, 95, 40));
    p.drawRoundedRect(QRectF(-2, -20, 4, 21), 1.5, 1.5);
    // Head.
    p.setBrush(QColor(120, 125, 135));
    p.drawRect(QRectF(-9, -26, 18, 8));
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(QRectF(-9, -26, 18, 3));
    return pm;
}

// The program's icon: a turned part between the chuck and the tail centre, and the tool.
QPixmap PaintIcon(int size)
{
    QPixmap pm = Blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 32 by 32 grid; size 48, for example, scales them by 1.5.
    p.scale(size / 32.0, size / 32.0);
    // Background disc.
    p.setPen(QPen(QColor(20, 40, 80), 1));
    p.setBrush(QColor(40, 90, 160));
    // The half-unit inset keeps the 1-wide outline inside the picture: its outer edge runs exactly
    // from 0 to 32.
    p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
    // Chuck.
    p.setBrush(QColor(90, 90, 100));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(2, 8, 5, 16));
    // The turned part: a profile symmetric about the axis y = 16.
    QPainterPath part;
    part.moveTo(7, 12);
    part.cubicTo(12, 9, 14, 14, 18, 11);
    part.cubicTo(21, 9, 24, 13, 27, 13);
    part.lineTo(27, 19);
    part.cubicTo(24, 19, 21, 23, 18, 21);
    part.cubicTo(14, 18, 12, 23, 7, 20);
    part.closeSubpath();
    QLinearGradient g(0, 9, 0, 23);
    g.setColorAt(0, QColor(250, 220, 150));
    g.setColorAt(0.5, QColor(210, 160, 80));
    g.setColorAt(1, QColor(130, 90, 40));
    p.setBrush(g);
    p.setPen(QPen(QColor(70, 45, 15), 0.8));
    p.drawPath(part);
    // Tail centre.
    QPainterPath tail;
    tail.moveTo(27, 16);
    tail.lineTo(31, 13);
    tail.lineTo(31, 19);
    tail.closeSubpath();
    p.setBrush(QColor(90, 90, 100));
    p.setPen(Qt::NoPen);
    p.drawPath(tail);
    // The tool touching the part from above.
    QPainterPath tool;
    tool.moveTo(18, 9.5);
    tool.lineTo(15.5, 2);
    tool.lineTo(20.5, 2);
    tool.closeSubpath();
    p.setBrush(QColor(230, 60, 50));
    p.drawPath(tool);
    return pm;
}

QPixmap Paint(const std::string& name)
{
    if (name == "PAN")
        return PaintPan();
    if (name == "ROT")
        return PaintRot();
    if (name == "ZOOM")
        return PaintZoom();
    if (name == "WINDOW")
        return PaintWindow();
    // The length test comes first, so name[6] exists and a name such as HAMMER12 is refused.
    // HAMMER3 gives k = 2, the upright hammer.
    if (name.size() == 7 && name.compare(0, 6, "HAMMER") == 0 && name[6] >= '1' && name[6] <= '8')
        return PaintHammer(name[6] - '1');
    if (name == "KIVO_ICON_32X32")
        return PaintIcon(32);
    return QPixmap();
}

// The hot spots follow the drawings: (8,8) is the crossing of the cross-hair, (11,11) lies about
// the middle of the lens, and (16,6) is the centre of the hammer's head when upright. The hammer's
// point is the same for all frames, so the active point does not move during the animation.
QPoint HotSpot(const std::string& name)
{
    if (name == "WINDOW")
        return QPoint(8, 8);
    if (name == "ZOOM")
        return QPoint(11, 11);
    if (name.compare(0, 6, "HAMMER") == 0)
        return QPoint(16, 6);
    return QPoint(16, 16);
}

// The resource, or a null pixmap with errno set when it does not exist.
QPixmap Find(const char* name)
{
    const std::string n = name ? name : "";
    // A name marked by SetResourceMissing is treated exactly like an unknown one.
    QPixmap pm = Missing().count(n) ? QPixmap() : Paint(n);
    if (pm.isNull())
        errno = ENOENT;
    return pm;
}

} // namespace

bool LoadCursorResource(const char* name, int slot)
{
    const QPixmap pm = Find(name);
    if (pm.isNull() || slot < 0 || slot >= SlotCount) {
        // Find has already set ENOENT for a missing resource; only a bad slot number needs its own
        // code. If both are wrong, ENOENT stands.
        if (!pm.isNull())
            errno = EINVAL;
        ShowLastError();
        return true;
    }
    // name cannot be null here: Find turns null into an empty name, which has no picture, and the
    // function has returned above.
    const QPoint hot = HotSpot(name);
    CursorSlots().cursor[slot] = QCursor(pm, hot.x(), hot.y());
    CursorSlots().loaded[slot] = true;
    return false;
}

bool LoadCursors()
{
    static const char* const names[] = {"PAN", "ROT", "ZOOM", "WINDOW"};
    for (int i = 0; i < 4; ++i)
        if (LoadCursorResource(names[i], crPan + i))
            return true;
    return false;
}

void LoadHammerCursors()
{
    for (int k = 0; k < HammerFrames; ++k) {
        const std::string name = "HAMMER" + std::to_string(k + 1);
        // The result is ignored, so one missing frame does not stop the others; a slot never
        // loaded gives the arrow in SlotCursor.
        LoadCursorResource(name.c_str(), crHammer1 + k);
    }
}

QIcon* LoadIconResource(const char* name)
{
    const QPixmap pm = Find(name);
    if (pm.isNull()) {
        ShowLastError();
        return nullptr;
    }
    // Nothing here keeps the icon, so the caller owns it. The further sizes are drawn anew rather
    // than scaled from 32 pixels, which keeps their edges sharp.
    auto* icon = new QIcon(pm);
    icon->addPixmap(PaintIcon(16));
    icon->addPixmap(PaintIcon(48));
    icon->addPixmap(PaintIcon(64));
    return icon;
}

QCursor SlotCursor(int slot)
{
    if (slot < 0 || slot >= SlotCount || !CursorSlots().loaded[slot])
        return QCursor(Qt::ArrowCursor);
    return CursorSlots().cursor[slot];
}

bool IsCursorSlotLoaded(int slot) { return slot >= 0 && slot < SlotCount && CursorSlots().loaded[slot]; }

void ClearCursorSlots()
{
    for (int i = 0; i < SlotCount; ++i) {
        CursorSlots().cursor[i] = QCursor();
        CursorSlots().loaded[i] = false;
    }
}

// Asks Paint directly, so it ignores SetResourceMissing and neither sets errno nor reports an
// error; an unknown name gives a null pixmap.
QPixmap ResourcePixmap(const char* name) { return Paint(name ? name : ""); }

// Affects later loads only; a cursor already in a slot stays there until ClearCursorSlots or
// another load into that slot. name must not be null.
void SetResourceMissing(const char* name, bool missing)
{
    if (missing)
        Missing().insert(name);
    else
        Missing().erase(name);
}
