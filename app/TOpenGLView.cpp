// The 3-D view widget: OpenGL set-up, the paint handler, the redraw request, the spin and the
// delayed full redraw after resizing.

#include "app/TOpenGLView.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/gl/MeshDrawing.h"
#include "appstate/Camera.h"
#include "appstate/MainWindowServices.h"
#include "app/QtUserInterface.h"
#include "app/SceneDrawing.h"
#include "appstate/VIEW.h"
#include "core/CUserInterface.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QOpenGLContext>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <private/qhighdpiscaling_p.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>

namespace {

TOpenGLView* g_view = nullptr;  // the program's view
TOpenGLView* g_glView = nullptr; // the view whose context holds the world glyph
QWidget* g_form = nullptr;      // the window whose rectangle the view-state file keeps
IViewMouseHandler* g_mouseHandler = nullptr; // the mouse navigation

// Copies a driver text into a fixed field, cut to fit with its terminating zero.
void CopyVersionText(char* field, size_t width, const unsigned char* text)
{
    std::memset(field, 0, width);
    if (text == nullptr)
        return;
    std::strncpy(field, reinterpret_cast<const char*>(text), width - 1);
}

void SetMenuMode(int mode)
{
    if (IMainWindowServices* services = MainServices())
        services->UpdateMenuState(mode);
}

} // namespace

TOpenGLView::TOpenGLView(QWidget* parent) : QOpenGLWidget(parent)
{
    QSurfaceFormat fmt = format();
    fmt.setDepthBufferSize(24);
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    setFormat(fmt);
    // The frame stays in the widget's buffer between paints: a paint without a request only
    // presents it again.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    setFocusPolicy(Qt::StrongFocus);
    m_spinTimer.setInterval(SpinInterval);
    connect(&m_spinTimer, &QTimer::timeout, this, &TOpenGLView::SpinTick);
    m_afterResize.setSingleShot(true);
    m_afterResize.setInterval(AfterResizeDelay);
    connect(&m_afterResize, &QTimer::timeout, this, &TOpenGLView::AfterResize);
}

TOpenGLView::~TOpenGLView()
{
    m_spinTimer.stop();
    m_afterResize.stop();
    if (g_glView == this) {
        if (QOpenGLContext* ctx = context())
            disconnect(ctx, nullptr, this, nullptr);
        makeCurrent();
        ReleaseSceneObjects();
        doneCurrent();
        View.GlReady = 0;
        g_glView = nullptr;
    }
    if (g_view == this)
        g_view = nullptr;
}

void TOpenGLView::initializeGL()
{
    if (g_view == nullptr)
        g_view = this;
    g_glView = this;
    // The context goes away when the widget moves to another window: the scene's lists with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        if (g_glView != this)
            return;
        View.GlReady = 0;
        makeCurrent();
        ReleaseSceneObjects();
        doneCurrent();
    }, Qt::DirectConnection);

    QueryRenderLimits();
    View.PixelFormat = 0;
    CopyVersionText(View.GlVersion, sizeof View.GlVersion, glGetString(GL_VERSION));
    CopyVersionText(View.GluVersion, sizeof View.GluVersion, gluGetString(GLU_VERSION));
    SetupViewLighting();
    BuildWorldAxisGlyph();
    View.RedrawRequest = 1;
    View.Painting = 0;
    View.Reserved308 = 1;
    View.Reserved1393 = 1;
    View.Reserved1325 = 0;
    UpdateClientSize();
    SetProjection(0);
    View.GlReady = 1;
}

void TOpenGLView::UpdateClientSize()
{
    const qreal ratio = devicePixelRatioF();
    SetViewClientSize(static_cast<int>(width() * ratio + 0.5), static_cast<int>(height() * ratio + 0.5));
    if (QScreen* s = screen())
        SetViewScreenWidth(static_cast<int>(s->geometry().width() * ratio + 0.5));
}

void TOpenGLView::resizeGL(int, int)
{
    m_afterResize.stop();
    View.Resizing = 1;
    UpdateClientSize();
    SetProjection(0);
    View.RedrawRequest = 1; // the paint that follows draws the quick scene
    m_afterResize.start();
}

void TOpenGLView::AfterResize()
{
    m_afterResize.stop();
    View.Resizing = 0;
    SetProjection(1);
    RequestRedraw();
}

void TOpenGLView::paintGL()
{
    Paint();
}

void TOpenGLView::Paint()
{
    if (View.GlReady == 0 || View.Painting == 1)
        return;
    View.Painting = 1;
    {
        // No event is delivered while the scene is drawn.
        PaintGuard guard;
        if (View.RedrawRequest == 1) {
            int32_t vp[4];
            double projection[16], modelView[16];
            std::memcpy(vp, View.Viewport, sizeof vp);
            std::memcpy(projection, View.Projection, sizeof projection);
            std::memcpy(modelView, View.ModelView, sizeof modelView);
            glViewport(vp[0], vp[1], vp[2], vp[3]);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixd(projection);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixd(modelView);
            DrawScene(CurrentSceneContent());
            glFlush();
            View.RedrawRequest = 0;
            UI().SetPanelText(SceneHintPanel, "");
        }
    }
    View.Painting = 0;
}

void TOpenGLView::RequestRedraw()
{
    FetchMatrices();
    View.RedrawRequest = 1;
    if (View.GlReady == 0 || View.Painting == 1 || g_glView != this)
        return; // the next paint draws it
    // Draw now into the widget's frame buffer, keeping whatever context the caller had current.
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous != nullptr ? previous->surface() : nullptr;
    makeCurrent();
    Paint();
    if (previous != nullptr && previous != context())
        previous->makeCurrent(previousSurface);
    else if (previous == nullptr)
        doneCurrent();
    update();
}

QImage TOpenGLView::ReadFrame() { return grabFramebuffer(); }

void TOpenGLView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && IsSpinning()) {
        StopSpin();
        event->accept();
        return;
    }
    QOpenGLWidget::keyPressEvent(event);
}

// ---- Mouse -------------------------------------------------------------------------------------

void SetViewMouseHandler(IViewMouseHandler* handler) { g_mouseHandler = handler; }

void TOpenGLView::mousePressEvent(QMouseEvent* event)
{
    if (g_mouseHandler != nullptr)
        g_mouseHandler->ViewMousePress(this, event);
    else
        QOpenGLWidget::mousePressEvent(event);
}

void TOpenGLView::mouseMoveEvent(QMouseEvent* event)
{
    if (g_mouseHandler != nullptr)
        g_mouseHandler->ViewMouseMove(this, event);
    else
        QOpenGLWidget::mouseMoveEvent(event);
}

void TOpenGLView::mouseReleaseEvent(QMouseEvent* event)
{
    if (g_mouseHandler != nullptr)
        g_mouseHandler->ViewMouseRelease(this, event);
    else
        QOpenGLWidget::mouseReleaseEvent(event);
}

void TOpenGLView::wheelEvent(QWheelEvent* event)
{
    if (g_mouseHandler != nullptr)
        g_mouseHandler->ViewWheel(this, event);
    else
        QOpenGLWidget::wheelEvent(event);
}

void TOpenGLView::leaveEvent(QEvent* event)
{
    if (g_mouseHandler != nullptr)
        g_mouseHandler->ViewLeave(this);
    QOpenGLWidget::leaveEvent(event);
}

// ---- Spin ---------------------------------------------------------------------------------------

void TOpenGLView::SpinClick()
{
    if (IsSpinning()) {
        StopSpin(); // the second click on the button
        return;
    }
    const CTriangleMesh* scan = CurrentSceneContent().scan;
    if (scan == nullptr)
        return;
    SetMenuMode(2);
    m_spinTimer.start();
    emit SpinChanged(true);
}

void TOpenGLView::StopSpin()
{
    if (!IsSpinning())
        return;
    m_spinTimer.stop();
    SetMenuMode(0);
    emit SpinChanged(false);
}

void TOpenGLView::SpinTick()
{
    if (CurrentSceneContent().scan == nullptr) {
        StopSpin();
        return;
    }
    SpinStep(1.0);
    RequestRedraw();
}

// ---- Program-wide functions ---------------------------------------------------------------------

TOpenGLView* MainView() { return g_view; }

void InitOpenGL(QWidget* form, TOpenGLView* view, const std::string& fileName)
{
    g_form = form;
    g_view = view;
    SetViewFileName(fileName);
    StartViewState(); // the file or the defaults; WheelFactor, GlReady, PickingEnabled
    if (View.WindowState == 1)
        View.WindowState = 0;
    if (form != nullptr) {
        form->move(View.WindowLeft, View.WindowTop);
        form->resize(View.WindowWidth, View.WindowHeight);
        KeepWindowOnScreen(form); // also the place a maximised window returns to
        form->setWindowState(View.WindowState == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
    }
    // A view whose context exists already (shown before this call) is ready at once.
    if (view != nullptr && view->context() != nullptr && view->context()->isValid() && g_glView == view) {
        View.GlReady = 1;
        View.RedrawRequest = 1;
    }
}

bool LeftToWindowManager(const QWidget* window)
{
    return window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized);
}

namespace {

// A top-level window as the window system shows it, in device pixels (with a scale factor such
// as QT_SCALE_FACTOR, the program's pixels are larger, and its rounded places and sizes may reach
// a pixel past what fits): the window's inside, the frame the window manager draws around it now
// (none before it has framed the window, and none without a window manager), and the available
// area of the screen under the middle of place (else of the primary screen).
struct DEVICE_PLACE {
    QWindow* window = nullptr;
    QRect inner;
    QMargins frame;
    QRect area;
};

// False while the window has no window-system window yet.
bool DevicePlace(QWidget* widget, DEVICE_PLACE& at, const QRect* place = nullptr)
{
    QWindow* window = widget->windowHandle();
    const QPlatformWindow* native = window ? window->handle() : nullptr;
    if (native == nullptr)
        return false;
    at.window = window;
    at.inner = native->geometry();
    at.frame = native->frameMargins();
    const QPoint middle = (place ? *place : at.inner.marginsAdded(at.frame)).center();
    const QPlatformScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s->handle() && s->handle()->geometry().contains(middle)) {
            screen = s->handle();
            break;
        }
    if (screen == nullptr && QGuiApplication::primaryScreen())
        screen = QGuiApplication::primaryScreen()->handle();
    if (screen == nullptr)
        return false;
    at.area = screen->availableGeometry();
    return !at.area.isEmpty();
}

// Gives the window at the frame (device pixels), as far as the available area has room: made
// smaller where it is larger than the area, moved onto it where it reaches past it, never below
// the window's minimum size. The window's place and size are set in the program's pixels, which
// the window system rounds to device pixels: the ones chosen are those whose rounded frame lies
// within the area, as near the frame asked for as they come.
void FitFrame(QWidget* widget, const DEVICE_PLACE& at, QRect frame)
{
    const QMargins& m = at.frame;
    const QRect& area = at.area;
    frame.setSize(frame.size().boundedTo(area.size()));
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    const auto shown = [&](const QRect& r) { return QHighDpi::toNativeWindowGeometry(r, at.window).marginsAdded(m); };
    const QSize least = widget->minimumSize().expandedTo(QSize(1, 1));
    QRect r = QHighDpi::fromNativeWindowGeometry(frame.marginsRemoved(m), at.window);
    r.setSize(r.size().expandedTo(least));
    // Each step makes the rounded frame smaller or moves it inwards; a handful are needed.
    for (int step = 0; step < 100; ++step) {
        const QRect f = shown(r);
        if (f.width() > area.width() && r.width() > least.width())
            r.setWidth(r.width() - 1);
        else if (f.height() > area.height() && r.height() > least.height())
            r.setHeight(r.height() - 1);
        else if (f.left() < area.left() && shown(r.translated(1, 0)).right() <= area.right())
            r.translate(1, 0);
        else if (f.top() < area.top() && shown(r.translated(0, 1)).bottom() <= area.bottom())
            r.translate(0, 1);
        else if (f.right() > area.right() && shown(r.translated(-1, 0)).left() >= area.left())
            r.translate(-1, 0);
        else if (f.bottom() > area.bottom() && shown(r.translated(0, -1)).top() >= area.top())
            r.translate(0, -1);
        else if ((f.left() < area.left() || f.right() > area.right()) && r.width() > least.width())
            r.setWidth(r.width() - 1);
        else if ((f.top() < area.top() || f.bottom() > area.bottom()) && r.height() > least.height())
            r.setHeight(r.height() - 1);
        else
            break;
    }
    // The same place and size in the program's pixels as the window has would change nothing,
    // though its device pixels (placed so by the window manager) may not fit: one step further in.
    const QRect now = at.inner.marginsAdded(m);
    if (r == at.window->geometry() && !area.contains(now)) {
        const bool across = now.left() < area.left() || now.right() > area.right();
        if (now.right() > area.right() && shown(r.translated(-1, 0)).left() >= area.left())
            r.translate(-1, 0);
        else if (now.bottom() > area.bottom() && shown(r.translated(0, -1)).top() >= area.top())
            r.translate(0, -1);
        else if (now.left() < area.left() && shown(r.translated(1, 0)).right() <= area.right())
            r.translate(1, 0);
        else if (now.top() < area.top() && shown(r.translated(0, 1)).bottom() <= area.bottom())
            r.translate(0, 1);
        else if (across && r.width() > least.width())
            r.setWidth(r.width() - 1);
        else if (!across && r.height() > least.height())
            r.setHeight(r.height() - 1);
    }
    widget->setGeometry(r); // the inside; the window system keeps the frame around it
}

// Before the window has a window-system window: the same in the program's pixels.
void FitFrameUnshown(QWidget* window, const QRect& frame, const QSize& frameExtra)
{
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = (frame.size() - frameExtra).boundedTo(area.size() - frameExtra);
    if (size != window->size())
        window->resize(size);
    const QSize outer = window->size() + frameExtra; // the window may not go below its minimum size
    const int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - outer.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - outer.height()));
    if (QPoint(x, y) != window->frameGeometry().topLeft())
        window->move(x, y);
}

} // namespace

QMargins WindowFrameMargins(QWidget* window)
{
    DEVICE_PLACE at;
    return window && DevicePlace(window, at) ? at.frame : QMargins();
}

bool WindowFrameFillsScreen(QWidget* window)
{
    DEVICE_PLACE at;
    return window && DevicePlace(window, at) && at.inner.marginsAdded(at.frame) == at.area;
}

void KeepWindowOnScreen(QWidget* window)
{
    if (window == nullptr || LeftToWindowManager(window))
        return;
    DEVICE_PLACE at;
    if (DevicePlace(window, at)) {
        const QRect frame = at.inner.marginsAdded(at.frame);
        if (!at.area.contains(frame))
            FitFrame(window, at, frame);
        return;
    }
    const QRect frame = window->frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen && !screen->availableGeometry().contains(frame))
        FitFrameUnshown(window, frame, frame.size() - window->size());
}

void PlaceWindowFrame(QWidget* window, const QRect& frame)
{
    if (window == nullptr || LeftToWindowManager(window))
        return;
    DEVICE_PLACE at;
    if (DevicePlace(window, at)) {
        const QRect wanted = QHighDpi::toNativeWindowGeometry(frame, at.window);
        if (DevicePlace(window, at, &wanted))
            FitFrame(window, at, wanted);
        return;
    }
    const QSize frameExtra = window->frameGeometry().size() - window->size();
    window->move(frame.topLeft());
    window->resize(frame.size() - frameExtra);
    KeepWindowOnScreen(window);
}

int CloseOpenGL()
{
    View.GlReady = 0;
    if (g_glView != nullptr) {
        g_glView->makeCurrent();
        ReleaseSceneObjects();
        g_glView->doneCurrent();
    }
    if (g_form != nullptr) {
        const bool maximised = g_form->isMaximized(), minimised = g_form->isMinimized();
        View.WindowState = maximised ? 2 : (minimised ? 1 : 0);
        const QRect r = (maximised || minimised) ? g_form->normalGeometry()
                                                 : QRect(g_form->pos(), g_form->size());
        if (r.width() > 0 && r.height() > 0) {
            View.WindowLeft = r.x();
            View.WindowTop = r.y();
            View.WindowWidth = r.width();
            View.WindowHeight = r.height();
        }
    }
    return WriteViewFile();
}

void RequestRedraw()
{
    if (g_view != nullptr)
        g_view->RequestRedraw();
    else
        View.RedrawRequest = 1;
}

void ZoomAll()
{
    if (ZoomToScan(CurrentSceneContent().scan))
        RequestRedraw();
}

bool ToggleViewProjection()
{
    const bool perspective = ToggleProjection();
    RequestRedraw();
    return perspective;
}

const char* ProjectionButtonHint()
{
    return View.Perspective ? "Change to parallel projection" : "Change to perspective projection";
}

bool GoToLastView()
{
    VIEW before;
    std::memcpy(&before, &View, sizeof(VIEW));
    if (!PopViewHistory())
        return false;
    // What was made from the fields that came back follows them; the glyph at the next frame.
    FollowRestoredView(before, CurrentSceneContent().scan);
    RequestRedraw();
    return true;
}
