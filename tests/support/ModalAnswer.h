#pragma once
// Answering a modal dialog in a GUI test: the command that opens it blocks in the dialog's own
// event loop, so the answer is queued before the command runs.
//
// The answer waits, as a user does, until the dialog is on the screen to take input. A dialog
// that has just been shown is still in the hands of the window manager, which frames, places,
// maps and focuses it; until then the X server may report the window at the size it was created
// with (the window manager carries out the dialog's own move and resize one after the other), Qt
// lays the dialog out at that size for a moment, and a click sent then lands beside a squeezed
// button and is lost.

#include "tests/support/x11/XScreen.h"

#include <QApplication>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

// What keeps a user from acting on the window w now, empty when nothing does: it must be shown and
// exposed, be the active window with the keyboard focus, be mapped on the X server and framed by
// the window manager when one runs, and lie on the X server where Qt has laid it out (device
// pixels; at a scale factor other than 1 within the rounding between the two).
inline std::string WhyNotReadyForInput(QWidget* w)
{
    if (!w || !w->isVisible())
        return "it is not shown";
    QWindow* handle = w->windowHandle();
    if (!handle || !handle->isExposed())
        return "it is not exposed";
    if (!w->isActiveWindow())
        return "it is not the active window";
    const auto id = static_cast<std::uint32_t>(w->winId());
    if (!XWindowViewable(id))
        return "the X server does not show it";
    if (!RunningWindowManager().isEmpty() && !XWindowFramed(id))
        return "the window manager has not framed it";
    if (!XWindowHasFocus(id))
        return "the keyboard focus is not in it on the X server";
    const QRect onServer = XWindowOnRoot(id);
    const QRect laidOut = w->geometry();
    const double dpr = handle->devicePixelRatio();
    const double tolerance = dpr > 1.0 ? std::ceil(dpr) : 0.0;
    const auto near = [&](int device, int logical) { return std::abs(device - logical * dpr) <= tolerance; };
    if (!near(onServer.x(), laidOut.x()) || !near(onServer.y(), laidOut.y()) ||
        !near(onServer.width(), laidOut.width()) || !near(onServer.height(), laidOut.height()))
        return "the X server has it at " + std::to_string(onServer.x()) + "," + std::to_string(onServer.y()) + " " +
               std::to_string(onServer.width()) + "x" + std::to_string(onServer.height()) + ", Qt at " +
               std::to_string(laidOut.x()) + "," + std::to_string(laidOut.y()) + " " +
               std::to_string(laidOut.width()) + "x" + std::to_string(laidOut.height());
    return {};
}

// Runs inside on the modal dialog of type D as soon as it is up and ready for input: call it just
// before the command that opens the dialog and blocks. The polling timer belongs to owner.
template <class D> void AnswerModal(QObject* owner, std::function<void(D&)> inside)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inside] {
        auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dlg || !WhyNotReadyForInput(dlg).empty())
            return;
        timer->stop();
        timer->deleteLater();
        inside(*dlg);
    });
    timer->start();
}
