#pragma once
// Helpers of the GUI tests: let the real event loop run until something has happened, and type
// into entries as a user would.

#include <QAbstractButton>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Delivers everything that is pending, a few rounds, so that posted events cause their effects.
inline void Drain()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Runs the event loop until cond holds (true) or ms milliseconds have passed (false). The limit
// only matters when a test fails; a calculation on a loaded machine may take many seconds.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// A menu caption as the menu shows it: the "&" that marks the keyboard letter dropped, "&&" as
// one "&".
inline QString ShownCaption(QString caption)
{
    caption.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return caption;
}

// Replaces the text of an entry by typing: select all, delete, then the keys of text.
inline void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// What keeps a tab title of a dialog from showing whole now, one line per fault; empty when every
// shown tab lies in full inside the tab bar, the bar inside the window, no scroll arrow shows and
// each tab is as wide as its title.
inline std::string TabTitleFaultsAsShown(QTabWidget* tabs)
{
    std::string faults;
    QTabBar* bar = tabs->tabBar();
    QWidget* window = tabs->window();
    const QRect barInWindow(bar->mapTo(window, QPoint(0, 0)), bar->size());
    if (!window->rect().contains(barInWindow))
        faults += "the tab bar reaches out of the window\n";
    const QRect barInTabs(bar->mapTo(tabs, QPoint(0, 0)), bar->size());
    if (!tabs->rect().contains(barInTabs))
        faults += "the tab bar reaches out of the page control\n";
    for (QAbstractButton* arrow : bar->findChildren<QAbstractButton*>())
        if (arrow->isVisible())
            faults += "a scroll arrow shows\n";
    const QFontMetrics fm(bar->font());
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const std::string title = bar->tabText(i).toStdString();
        const QRect r = bar->tabRect(i);
        if (!bar->rect().contains(r))
            faults += "\"" + title + "\" lies outside the tab bar\n";
        if (r.width() < fm.horizontalAdvance(bar->tabText(i)))
            faults += "\"" + title + "\" is narrower than its title\n";
    }
    return faults;
}

// The same at the window's present size and once more after the window is made as small as the
// user can make it (its size is put back afterwards).
inline std::string TabTitleFaults(QTabWidget* tabs)
{
    std::string faults = TabTitleFaultsAsShown(tabs);
    QWidget* window = tabs->window();
    const QSize size = window->size();
    window->resize(window->minimumSize());
    Drain();
    const std::string smallest = TabTitleFaultsAsShown(tabs);
    if (!smallest.empty())
        faults += "at the smallest size:\n" + smallest;
    window->resize(size);
    Drain();
    return faults;
}

// The scale the test runs at: QT_SCALE_FACTOR, else 1.
inline double ScaleOfTheRun()
{
    const char* f = std::getenv("QT_SCALE_FACTOR");
    return f && *f ? std::atof(f) : 1.0;
}

// Pixels within tol of a colour in each channel.
inline bool NearColour(const QColor& a, const QColor& b, int tol)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

// The pixels of a colour in a grab: how many, their bounding box, the most in one row and in one
// column (image pixels).
struct COLOUR_PIXELS {
    int count = 0;
    QRect box;
    int mostInARow = 0;
    int mostInAColumn = 0;
};

inline COLOUR_PIXELS FindColour(const QImage& image, const QColor& colour, int tol = 12)
{
    COLOUR_PIXELS found;
    std::vector<int> columns(static_cast<size_t>(image.width()), 0);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        int row = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (!NearColour(image.pixelColor(x, y), colour, tol))
                continue;
            ++found.count;
            ++row;
            ++columns[static_cast<size_t>(x)];
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
        found.mostInARow = std::max(found.mostInARow, row);
    }
    for (int c : columns)
        found.mostInAColumn = std::max(found.mostInAColumn, c);
    if (found.count > 0)
        found.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return found;
}

// What the X server shows of widget w (not what the widget would paint): device pixels.
inline QImage ScreenShot(QWidget* w)
{
    QWidget* window = w->window();
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}

// Pixels of img whose red, green and blue differ from c by less than tolerance in sum.
inline int PixelsNear(const QImage& img, const QColor& c, int tolerance)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < tolerance)
                ++n;
        }
    return n;
}
