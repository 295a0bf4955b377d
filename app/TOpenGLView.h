#pragma once
// The 3-D view: an OpenGL widget (compatibility profile, depth buffer, partial updates) that the
// main window sets as its central widget. The scene is drawn only on request: RequestRedraw
// draws it at once into the widget's frame buffer and schedules its presentation; an ordinary
// paint presents the last frame again. The camera and its matrices are appstate/Camera.h, the scene
// app/SceneDrawing.h.
//
// Use from the main window:
//     auto* view = new TOpenGLView(this);
//     setCentralWidget(view);
//     SetSceneSource([] { return SCENE_CONTENT{CurrentScan, ModifyDrawing != 0, ...}; });
//     InitOpenGL(this, view, "KivoLathe.INF");   // view-state file, window rectangle
//     ZoomToStartBox();
//     ... commands: RequestRedraw(), ZoomToBox / ZoomAll(), ViewAlongAxis, ViewIso, SetLatheView,
//         ToggleViewProjection(), GoToLastView(), view->SpinClick(), view->StopSpin() on ESC.
//     CloseOpenGL();                              // from the main window's close/destroy
//
// Sizes handed to the camera are device pixels of the widget's frame buffer; mouse positions
// (logical pixels) are multiplied by devicePixelRatioF() before they are unprojected.

#include <QMargins>
#include <QOpenGLWidget>
#include <QRect>
#include <QTimer>

#include <string>

class QMouseEvent;
class QWheelEvent;
class QWidget;
class TOpenGLView;

// Receiver of the view's mouse events (the mouse navigation installs one, app/Mousenavigation.h).
// Without one the view ignores the mouse.
class IViewMouseHandler {
public:
    virtual ~IViewMouseHandler() = default;
    virtual void ViewMousePress(TOpenGLView* view, QMouseEvent* event) = 0;
    virtual void ViewMouseMove(TOpenGLView* view, QMouseEvent* event) = 0;
    virtual void ViewMouseRelease(TOpenGLView* view, QMouseEvent* event) = 0;
    virtual void ViewWheel(TOpenGLView* view, QWheelEvent* event) = 0;
    // The pointer left the view.
    virtual void ViewLeave(TOpenGLView*) {}
};
// Installs the receiver of every view's mouse events (not owned); nullptr removes it.
void SetViewMouseHandler(IViewMouseHandler* handler);

class TOpenGLView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit TOpenGLView(QWidget* parent = nullptr);
    ~TOpenGLView() override;

    // Draws the scene at once when the context is ready (the record's GlReady) and no paint is in
    // progress, then asks Qt to present it. Before the context exists the request waits for the
    // first paint.
    void RequestRedraw();

    // The spin tool button: without a scan nothing; a click while the view spins stops it,
    // otherwise the view starts turning by 1 degree per step about the up axis (menu mode 2
    // while it turns, 0 after). ESC stops it too (StopSpin from the main window's key preview,
    // or an Escape press on the view).
    void SpinClick();
    void StopSpin();
    bool IsSpinning() const { return m_spinTimer.isActive(); }
    // Time between two spin steps, ms.
    static constexpr int SpinInterval = 10;
    // Delay after the last size change before the full scene is drawn and the view recorded, ms.
    static constexpr int AfterResizeDelay = 300;

    // The last frame as drawn (for tests and diagnostics).
    QImage ReadFrame();

signals:
    // The spin started (true) or stopped (false): the tool button shows it.
    void SpinChanged(bool spinning);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Paint();
    void SpinTick();
    void AfterResize();
    void UpdateClientSize();

    QTimer m_spinTimer;
    QTimer m_afterResize;
};

// The view of the program (the one InitOpenGL received), or nullptr.
TOpenGLView* MainView();

// Reads the view-state file (or the defaults) into the current view record, installs view as the
// program's view and applies the stored window rectangle and state to form (a stored minimised
// state becomes normal). The OpenGL part (lighting, glyph, version texts, GlReady) follows when
// the view's context is made. fileName: the view-state file's name in the program's folder.
void InitOpenGL(QWidget* form, TOpenGLView* view, const std::string& fileName);
// Keeps the frame of the top-level window on the available area of its screen (the one under the
// middle of the frame, else the primary one): a place and size that fit stay exactly as they are;
// a window larger than that area is made smaller, one reaching past it is moved onto it. A
// maximised, full-screen or minimised window is left to the window manager. InitOpenGL fits the
// saved place this way before it maximises the window; the main window fits its frame again once
// the window manager has framed it, and when it is made normal again. Once the window is shown,
// the frame, the area and the fit are those of the window system in device pixels (with a scale
// factor the program's pixels are rounded to them), and the frame is the one the window manager
// draws now.
void KeepWindowOnScreen(QWidget* window);
// Whether the top-level window is maximised, full screen or minimised: placed by the window
// manager, not by the program.
bool LeftToWindowManager(const QWidget* window);
// Puts the frame of the top-level window at frame (its place and its size, title bar and borders
// included, in the program's pixels), as far as the available area of the screen under its
// middle has room: the same fit as KeepWindowOnScreen. A maximised, full-screen or minimised
// window is left alone.
void PlaceWindowFrame(QWidget* window, const QRect& frame);
// The frame the window manager draws around the top-level window now (title bar and borders), in
// device pixels: none before the window is shown and framed, and none without a window manager.
QMargins WindowFrameMargins(QWidget* window);
// Whether the top-level window's frame covers exactly the available area of its screen.
bool WindowFrameFillsScreen(QWidget* window);
// GlReady := 0, releases the scene's OpenGL objects, stores form's state and rectangle in the
// record and writes the view-state file. 0 written, 1 not written (the reason has been shown).
int CloseOpenGL();
// The common redraw of every command and dialog: draws the program's view at once.
void RequestRedraw();

// Commands of the View menu and the tool bar that move the camera, each ending with the redraw.
// Zoom All: fits the view to the current scan; nothing without one.
void ZoomAll();
// Parallel / perspective: returns the new setting (true perspective); the tool button's hint is
// ProjectionButtonHint() afterwards.
bool ToggleViewProjection();
const char* ProjectionButtonHint();
// "Go to last View": true when an older view was restored. The scan's render arrays and colour,
// and the world glyph, follow the restored record.
bool GoToLastView();
