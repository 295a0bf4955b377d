#pragma once
// Helpers of the GUI tests: let the real event loop run until something has happened, and type
// into entries as a user would.

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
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
