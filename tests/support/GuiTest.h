#pragma once
// Helpers of the GUI tests: let the real event loop run until something has happened, and type
// into entries as a user would.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QString>
#include <QTest>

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
