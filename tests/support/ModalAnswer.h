#pragma once
// Answering a modal dialog in a GUI test: the command that opens it blocks in the dialog's own
// event loop, so the answer is queued before the command runs.

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs inside on the modal dialog of type D as soon as it is up: call it just before the command
// that opens the dialog and blocks. The polling timer belongs to owner.
template <class D> void AnswerModal(QObject* owner, std::function<void(D&)> inside)
{
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inside] {
        auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        timer->stop();
        timer->deleteLater();
        inside(*dlg);
    });
    timer->start();
}
