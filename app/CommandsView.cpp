// Wiring of the mouse navigation and the measure tool into the main window.

#include "app/CommandsView.h"

#include "appstate/Displayhintlib.h"
#include "app/Mousenavigation.h"
#include "app/TOpenGLView.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include <QAction>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <array>

namespace {

MainButton ToolButtonOf(NavButton b)
{
    // Every value other than pan, rotate and zoom falls to the window button, so a further
    // NavButton needs its own case here.
    switch (b) {
    case NavPan: return MainButton::bViewPan;
    case NavRot: return MainButton::bViewRot;
    case NavZoom: return MainButton::bViewZoom;
    default: return MainButton::bViewWindow;
    }
}

} // namespace

void UpdateViewButtonHints()
{
    if (frmMain == nullptr)
        return;
    // Only these two buttons take a hint that depends on the mouse scheme; the zoom and window
    // buttons keep their texts.
    for (NavButton b : {NavRot, NavPan}) {
        if (QAction* a = frmMain->ButtonAction(ToolButtonOf(b))) {
            const QString hint = QString::fromLatin1(ViewButtonHint(b, View.MouseScheme));
            a->setToolTip(hint);
            a->setText(hint);
        }
    }
}

void InstallViewCommands(TfrmMain& window)
{
    ResetMouseNavigation();
    std::array<QPointer<QAction>, NavButtonCount> actions;
    for (int b = 0; b < NavButtonCount; ++b) {
        QAction* a = window.ButtonAction(ToolButtonOf(static_cast<NavButton>(b)));
        // Qt ignores setChecked on an action that is not checkable, so this call comes first.
        a->setCheckable(true);
        a->setChecked(false);
        actions[b] = a;
    }
    // The hook keeps its own copies of the guarded pointers: an action that Qt has already deleted
    // reads as null and is skipped instead of being dereferenced.
    SetNavButtonHook([actions](NavButton b, bool pressed) {
        if (QAction* a = actions[b])
            a->setChecked(pressed);
    });
    // A click on a pressed mode button keeps it pressed: the click handlers press it again.
    window.SetButtonHandler(MainButton::bViewPan, [] { bViewPanClick(); });
    window.SetButtonHandler(MainButton::bViewRot, [] { bViewRotClick(); });
    window.SetButtonHandler(MainButton::bViewZoom, [] { bViewZoomClick(); });
    window.SetCommandHandler(MainCommand::ViewZoomWindow, [] { ZoomWindow1Click(); });
    window.SetButtonHandler(MainButton::bMeasure, [] { bMeasureClick(); });

    SetMouseWheelTimer(&window.timMouseWheel);
    QObject::connect(&window.timMouseWheel, &QTimer::timeout, &window, [] { timMouseWheelTimer(); });
    SetHintStatusBar(window.statusBar());
    InstallViewMouseHandler();
    // Without mouse tracking Qt sends move events only while a button is held down. The cast
    // leaves any other kind of central widget alone.
    if (auto* view = qobject_cast<TOpenGLView*>(window.centralWidget()))
        view->setMouseTracking(true);
    // The three registrations are not owned by the window, so they are cleared when it goes;
    // otherwise they would still refer to its status bar and timer.
    QObject::connect(&window, &QObject::destroyed, [] {
        SetNavButtonHook(nullptr);
        SetHintStatusBar(nullptr);
        SetMouseWheelTimer(nullptr);
    });
    // The mouse scheme comes with the view state, read when the window is created.
    QTimer::singleShot(0, &window, [] { UpdateViewButtonHints(); });
}
