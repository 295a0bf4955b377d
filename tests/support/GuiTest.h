#pragma once
// Helpers of the GUI tests: let the real event loop run until something has happened, and type
// into entries as a user would.

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <functional>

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
