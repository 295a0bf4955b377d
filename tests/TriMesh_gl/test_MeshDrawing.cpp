// Drawing the scan into a real compatibility-profile context (Mesa under Xvfb): the four paths
// shaded, as outline and as points, read back from the frame buffer and compared with where
// the mesh projects; immediate mode and the render arrays must agree.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "TriMesh/gl/MeshDrawing.h"
#include "appstate/VIEW.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 128, H = 128;
// The view shows x and y from -2 to 2: 32 pixels per unit, pixel i covers [-2 + i/32, -2 + (i+1)/32).
constexpr double Half = 2.0;
constexpr unsigned char ClearR = 49, ClearG = 191, ClearB = 67;

// The pixel column (or row) whose centre lies nearest to the coordinate u.
int PixelOf(double u)
{
    return static_cast<int>((u + Half) * (W / (2 * Half)));
}

struct Image {
    std::vector<unsigned char> rgba;
    const unsigned char* At(int x, int y) const { return &rgba[4 * (y * W + x)]; }
    bool IsClear(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return std::abs(p[0] - ClearR) <= 2 && std::abs(p[1] - ClearG) <= 2 && std::abs(p[2] - ClearB) <= 2;
    }
    int Covered() const
    {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += !IsClear(x, y);
        return n;
    }
};

// Pixels where two frames differ by more than tolerance in any channel.
int DifferentPixels(const Image& a, const Image& b, int tolerance = 3)
{
    int n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > tolerance) {
                ++n;
                break;
            }
    return n;
}

// A square from (-1, -1) to (1, 1) in the plane z = 0, n by n cells, each split into two faces
// counter-clockwise seen from +z (towards the viewer). Its placement moves it by (dx, dy).
std::unique_ptr<CTriangleMesh> MakeSquare(int n, double dx = 0.0, double dy = 0.0, bool faces = true)
{
    auto m = std::make_unique<CTriangleMesh>();
    const double step = 2.0 / n;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            m->AddVertex(-1.0 + i * step, -1.0 + j * step, 0.0);
    if (faces) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                m->AddFace(a, b, d);
                m->AddFace(a, d, c);
            }
    }
    double M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, dx, dy, 0, 1};
    m->SetMatrix(M);
    m->UpdateTriangleList();
    m->UpdateDerivedData();
    return m;
}

class MeshDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_context = new QOpenGLContext;
        ASSERT_TRUE(s_context->create()) << "no OpenGL context";
        s_surface = new QOffscreenSurface;
        s_surface->setFormat(s_context->format());
        s_surface->create();
        ASSERT_TRUE(s_context->makeCurrent(s_surface));
        ASSERT_NE(s_context->format().profile(), QSurfaceFormat::CoreProfile);
        s_fbo = new QOpenGLFramebufferObject(W, H, QOpenGLFramebufferObject::Depth);
        ASSERT_TRUE(s_fbo->isValid());
    }
    static void TearDownTestSuite()
    {
        delete s_fbo;
        s_fbo = nullptr;
        if (s_context)
            s_context->doneCurrent();
        delete s_surface;
        delete s_context;
        s_surface = nullptr;
        s_context = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(s_fbo, nullptr);
        s_context->makeCurrent(s_surface);
        s_fbo->bind();
        SetViewDefaults();
        QueryRenderLimits();
        // The scene set-up of the view: depth test, back-face culling, material and light.
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-Half, Half, -Half, Half, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f}, diffuse[] = {0.6f, 0.6f, 0.6f, 1.0f};
        glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
        // A light just behind the camera, far from the mesh compared with its size, as in the
        // view (the camera stands some 2000 mm from the scan).
        const GLfloat lightPos[] = {0, 0, 100, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        glShadeModel(GL_FLAT);
        glPointSize(1.0f);
    }

    static void Clear()
    {
        glClearColor(ClearR / 255.0f, ClearG / 255.0f, ClearB / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    static Image Read()
    {
        glFinish();
        Image img;
        img.rgba.resize(4 * W * H);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
        return img;
    }
    // One frame: clear, draw, read back.
    template <class F>
    static Image Frame(F draw)
    {
        Clear();
        draw();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return Read();
    }
    // Builds the mesh's arrays for a display mode through the view record.
    static void Prepare(CTriangleMesh& mesh, int32_t mode)
    {
        View.FastRendering = 1;
        View.DisplayMode = mode;
        mesh.FreeRenderArrays();
        ASSERT_EQ(mesh.PrepareRendering(), 0);
        ASSERT_TRUE(RenderArraysMatch(mesh, mode));
    }

    // The square [-1, 1]^2 moved by (dx, dy) covers every pixel inside it (one pixel of margin)
    // and no pixel outside it (one pixel of margin); the corners keep the clear colour.
    static void ExpectSquareCovered(const Image& img, double dx = 0.0, double dy = 0.0)
    {
        const int x0 = PixelOf(-1 + dx), x1 = PixelOf(1 + dx), y0 = PixelOf(-1 + dy), y1 = PixelOf(1 + dy);
        int inside = 0, insideCovered = 0, outsideCovered = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool in = x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1;
                const bool out = x < x0 - 1 || x > x1 || y < y0 - 1 || y > y1;
                if (in) {
                    ++inside;
                    insideCovered += !img.IsClear(x, y);
                } else if (out) {
                    outsideCovered += !img.IsClear(x, y);
                }
            }
        EXPECT_EQ(insideCovered, inside) << "every pixel of the square is drawn";
        EXPECT_EQ(outsideCovered, 0) << "nothing outside the square is drawn";
        for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
            EXPECT_TRUE(img.IsClear(x, y)) << "corner " << x << ", " << y;
    }

    static QOpenGLContext* s_context;
    static QOffscreenSurface* s_surface;
    static QOpenGLFramebufferObject* s_fbo;
};

QOpenGLContext* MeshDrawing::s_context = nullptr;
QOffscreenSurface* MeshDrawing::s_surface = nullptr;
QOpenGLFramebufferObject* MeshDrawing::s_fbo = nullptr;

} // namespace

TEST_F(MeshDrawing, ShadedImmediateAndArraysCoverTheSquareAlike)
{
    auto mesh = MakeSquare(4);
    View.DisplayMode = VIEW_SHADED;
    const Image immediate = Frame([&] { mesh->DrawTriangles(); });
    ExpectSquareCovered(immediate);
    // Lit with the light behind the camera: the face is brighter than black.
    const unsigned char* centre = immediate.At(W / 2 + 5, H / 2 - 7);
    EXPECT_GT(centre[0], 60);

    Prepare(*mesh, VIEW_SHADED);
    const Image arrays = Frame([&] { mesh->DrawTriangleArrays(); });
    ExpectSquareCovered(arrays);
    EXPECT_EQ(DifferentPixels(immediate, arrays), 0);
}

TEST_F(MeshDrawing, ArraysInManyChunksDrawTheWholeMesh)
{
    // 2 * 40 * 40 = 3200 faces, 9600 corners: with limits of 300 the corners lie in 32 chunks.
    auto mesh = MakeSquare(40);
    View.DisplayMode = VIEW_SHADED;
    const Image immediate = Frame([&] { mesh->DrawTriangles(); });
    SetRenderLimits(300, 1000);
    Prepare(*mesh, VIEW_SHADED);
    EXPECT_EQ(mesh->m_Render.Triangles.ChunkCount(), 32);
    const Image arrays = Frame([&] { mesh->DrawTriangleArrays(); });
    ExpectSquareCovered(arrays);
    EXPECT_EQ(DifferentPixels(immediate, arrays), 0);
}

TEST_F(MeshDrawing, OutlineDrawsTheEdgesOnly)
{
    auto mesh = MakeSquare(4); // cells of 0.5 units = 16 pixels
    View.DisplayMode = VIEW_OUTLINE;
    const Image immediate = Frame([&] { mesh->DrawTriangles(); });
    Prepare(*mesh, VIEW_OUTLINE);
    const Image arrays = Frame([&] { mesh->DrawTriangleArrays(); });

    for (const Image* img : {&immediate, &arrays}) {
        SCOPED_TRACE(img == &immediate ? "immediate" : "arrays");
        // Inside a cell, away from its edges and its diagonal, nothing is drawn.
        for (int cy = 0; cy < 4; ++cy)
            for (int cx = 0; cx < 4; ++cx) {
                const int x = PixelOf(-1 + cx * 0.5), y = PixelOf(-1 + cy * 0.5);
                EXPECT_TRUE(img->IsClear(x + 4, y + 11)) << "cell " << cx << ", " << cy;
                EXPECT_TRUE(img->IsClear(x + 11, y + 4)) << "cell " << cx << ", " << cy;
            }
        // The inner grid lines are drawn: along the line x = 0 every row inside the square has
        // a drawn pixel in the column of the line or next to it.
        const int lx = PixelOf(0.0);
        for (int y = PixelOf(-1) + 2; y < PixelOf(1) - 2; ++y)
            EXPECT_TRUE(!img->IsClear(lx, y) || !img->IsClear(lx - 1, y)) << "row " << y;
        const int covered = img->Covered();
        EXPECT_GT(covered, 600);
        EXPECT_LT(covered, 64 * 64 / 2) << "an outline, not a filled square";
        EXPECT_TRUE(img->IsClear(0, 0));
    }
    // The two paths draw the same edges (line loops and triangle outlines); allow a few pixels
    // where the rasterisation of the two may differ on another driver.
    EXPECT_LE(DifferentPixels(immediate, arrays), immediate.Covered() / 50);
}

TEST_F(MeshDrawing, PointsDrawEveryVertex)
{
    // Vertices moved to pixel centres by half a pixel of placement.
    const double h = 0.5 / 32.0;
    auto mesh = MakeSquare(4, h, h);
    View.DisplayMode = VIEW_POINTS;
    const Image immediate = Frame([&] { mesh->DrawPoints(); });
    Prepare(*mesh, VIEW_POINTS);
    const Image arrays = Frame([&] { mesh->DrawPointArrays(); });
    for (const Image* img : {&immediate, &arrays}) {
        SCOPED_TRACE(img == &immediate ? "immediate" : "arrays");
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= 4; ++i) {
                const int x = PixelOf(-1 + i * 0.5 + h), y = PixelOf(-1 + j * 0.5 + h);
                const unsigned char* p = img->At(x, y);
                // Unlit, in the mesh colour (0.9 grey).
                EXPECT_NEAR(p[0], 230, 2) << "vertex " << i << ", " << j;
                EXPECT_NEAR(p[1], 230, 2);
            }
        EXPECT_EQ(img->Covered(), 25);
    }
    EXPECT_EQ(DifferentPixels(immediate, arrays), 0);
}

TEST_F(MeshDrawing, PlacementMovesTheDrawing)
{
    auto mesh = MakeSquare(2, 0.5, -0.25);
    View.DisplayMode = VIEW_SHADED;
    ExpectSquareCovered(Frame([&] { mesh->DrawTriangles(); }), 0.5, -0.25);
    Prepare(*mesh, VIEW_SHADED);
    ExpectSquareCovered(Frame([&] { mesh->DrawTriangleArrays(); }), 0.5, -0.25);
}

TEST_F(MeshDrawing, OpaqueScansShowTheirBackTransparentOnesCullIt)
{
    auto mesh = MakeSquare(2);
    mesh->FlipFaces(); // now every face turns its back to the viewer
    View.DisplayMode = VIEW_SHADED;
    Prepare(*mesh, VIEW_SHADED);
    for (bool arrays : {false, true}) {
        SCOPED_TRACE(arrays ? "arrays" : "immediate");
        auto draw = [&] { arrays ? mesh->DrawTriangleArrays() : mesh->DrawTriangles(); };
        mesh->SetColor(0.9f, 0.9f, 0.9f, 1.0f);
        glEnable(GL_CULL_FACE);
        ExpectSquareCovered(Frame(draw));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "culling is on again after drawing";

        mesh->SetColor(0.9f, 0.9f, 0.9f, 0.5f);
        glEnable(GL_CULL_FACE);
        EXPECT_EQ(Frame(draw).Covered(), 0) << "a transparent scan keeps back-face culling";
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    }
}

TEST_F(MeshDrawing, DrawingRestoresTheState)
{
    auto mesh = MakeSquare(2);
    View.DisplayMode = VIEW_OUTLINE;
    Prepare(*mesh, VIEW_OUTLINE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.125, 0, 0);
    for (int path = 0; path < 2; ++path) {
        SCOPED_TRACE(path);
        glEnable(GL_LIGHTING);
        path == 0 ? mesh->DrawTriangles() : mesh->DrawTriangleArrays();
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
        GLint polygonMode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        EXPECT_EQ(polygonMode[0], GL_FILL);
        GLdouble mv[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        EXPECT_EQ(mv[12], 0.125) << "the placement is popped again";
    }
    Prepare(*mesh, VIEW_POINTS);
    for (int path = 0; path < 2; ++path) {
        glDisable(GL_LIGHTING);
        path == 0 ? mesh->DrawPoints() : mesh->DrawPointArrays();
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    }
    glLoadIdentity();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshDrawing, RenderChoosesThePathFromTheView)
{
    ScriptedUserInterface ui;
    auto mesh = MakeSquare(4);
    View.DisplayMode = VIEW_SHADED;
    const Image reference = Frame([&] { mesh->DrawTriangles(); });

    // Fast rendering with faces prepared: the arrays are drawn, no hint.
    Prepare(*mesh, VIEW_SHADED);
    ui.SetPanelText(5, "");
    EXPECT_EQ(Frame([&] { mesh->Render(); }).Covered(), reference.Covered());
    EXPECT_EQ(ui.PanelText(5), "");

    // Fast rendering off: immediate mode, and the hint says so.
    View.FastRendering = 0;
    const int dispatches = ui.DispatchCount();
    EXPECT_EQ(DifferentPixels(Frame([&] { mesh->Render(); }), reference), 0);
    EXPECT_EQ(ui.PanelText(5), "Rendering...");
    EXPECT_EQ(ui.DispatchCount(), dispatches) << "no messages are dispatched while painting";
}

TEST_F(MeshDrawing, SwitchingPointsAndFacesNeverLosesTheScan)
{
    ScriptedUserInterface ui;
    const double h = 0.5 / 32.0;
    auto mesh = MakeSquare(4, h, h);
    // Arrays built for faces; the user switches to points: drawn without arrays.
    Prepare(*mesh, VIEW_SHADED);
    View.DisplayMode = VIEW_POINTS;
    EXPECT_EQ(Frame([&] { mesh->Render(); }).Covered(), 25);
    // Arrays built for points; back to shaded: the faces are drawn.
    Prepare(*mesh, VIEW_POINTS);
    View.DisplayMode = VIEW_SHADED;
    ExpectSquareCovered(Frame([&] { mesh->Render(); }), h, h);
    // Arrays freed (as for a calculation, or after a failed build): still drawn.
    mesh->FreeRenderArrays();
    ExpectSquareCovered(Frame([&] { mesh->Render(); }), h, h);
}

TEST_F(MeshDrawing, MeshWithoutFacesIsDrawnAsPoints)
{
    ScriptedUserInterface ui;
    const double h = 0.5 / 32.0;
    auto mesh = MakeSquare(4, h, h, false);
    View.DisplayMode = VIEW_SHADED;
    View.FastRendering = 1;
    mesh->FreeRenderArrays();
    EXPECT_EQ(mesh->PrepareRendering(), 0);
    EXPECT_EQ(+View.DisplayMode, VIEW_POINTS) << "preparing a mesh without faces switches to points";
    EXPECT_EQ(Frame([&] { mesh->Render(); }).Covered(), 25);
    // Even when the view is put back to shaded, the points stay visible.
    View.DisplayMode = VIEW_SHADED;
    EXPECT_EQ(Frame([&] { mesh->Render(); }).Covered(), 25);
    View.FastRendering = 0;
    EXPECT_EQ(Frame([&] { mesh->Render(); }).Covered(), 25);
}

TEST_F(MeshDrawing, LimitsComeFromTheContext)
{
    int vertices = 0, indices = 0;
    SetRenderLimits(1, 1);
    QueryRenderLimits();
    GetRenderLimits(vertices, indices);
    GLint v = 0, i = 0;
    glGetIntegerv(GL_MAX_ELEMENTS_VERTICES, &v);
    glGetIntegerv(GL_MAX_ELEMENTS_INDICES, &i);
    EXPECT_EQ(vertices, v);
    EXPECT_EQ(indices, i);
    EXPECT_GT(RenderChunkLength(vertices, indices), 0);
}
