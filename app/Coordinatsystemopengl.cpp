// The axis triad of the 3-D view as OpenGL display lists.

#include "app/Coordinatsystemopengl.h"

#include <GL/glu.h>

#include <cmath>

namespace {

constexpr int Slices = 20;

// Corners of the letter blocks in units of the letter scale, front faces counter-clockwise.
constexpr double LetterX[2][4][2] = {
    {{-1.28, 1.56}, {0.92, -1.55}, {1.43, -1.55}, {-0.78, 1.56}},
    {{0.89, 1.56}, {-1.42, -1.55}, {-0.93, -1.55}, {1.34, 1.56}},
};
// Two arms and a stem that meet at y = -0.07; the shared corners must stay equal or the letter
// shows a gap.
constexpr double LetterY[3][4][2] = {
    {{-1.39, 1.72}, {-0.19, -0.07}, {0.19, -0.07}, {-0.89, 1.72}},
    {{-0.19, -0.07}, {-0.19, -1.39}, {0.19, -1.39}, {0.19, -0.07}},
    {{-0.19, -0.07}, {0.19, -0.07}, {1.46, 1.72}, {0.97, 1.72}},
};
constexpr double LetterZ[3][4][2] = {
    {{-1.14, 1.72}, {-1.14, 1.35}, {1.08, 1.35}, {1.08, 1.72}},
    {{0.58, 1.35}, {-1.33, -1.01}, {-0.85, -1.01}, {1.08, 1.35}},
    {{-1.33, -1.01}, {-1.33, -1.39}, {1.12, -1.39}, {1.12, -1.01}},
};

// N is deduced from the table, so a letter may have any number of blocks. With L = 100 the caller
// passes s = 4 and t = 1.5, and the corner x = 1.43 lands at 5.72.
template <int N>
void DrawLetter(const double (&blocks)[N][4][2], double s, double t)
{
    for (int b = 0; b < N; ++b) {
        double c[4][2];
        for (int i = 0; i < 4; ++i) {
            c[i][0] = blocks[b][i][0] * s;
            c[i][1] = blocks[b][i][1] * s;
        }
        DrawQuadBlock(c, t);
    }
}

// A right triangle with legs of L/2 on the X and Y axes and a thickness of 2h: for L = 100, legs
// of 50 between z = -1 and z = 1. Of the side faces only the slanted one is built. The underside
// lists its corners in the same order as the top, so it is a back face from below and shows only
// while face culling is off.
void DrawPlate(double L)
{
    const double a = L / 2.0, h = 0.01 * L;
    glBegin(GL_TRIANGLES);
    glNormal3d(0, 0, 1);
    glVertex3d(0, 0, h);
    glVertex3d(a, 0, h);
    glVertex3d(0, a, h);
    glNormal3d(0, 0, -1);
    glVertex3d(0, 0, -h);
    glVertex3d(a, 0, -h);
    glVertex3d(0, a, -h);
    glNormal3d(0.707, 0.707, 0);
    glVertex3d(a, 0, h);
    glVertex3d(a, 0, -h);
    glVertex3d(0, a, -h);
    glVertex3d(a, 0, h);
    glVertex3d(0, a, -h);
    glVertex3d(0, a, h);
    glEnd();
}

} // namespace

// The corners must run counter-clockwise seen from +Z: the winding of the faces and the direction
// of the side normals both follow from that order.
void DrawQuadBlock(const double c[4][2], double t)
{
    glBegin(GL_QUADS);
    glNormal3d(0, 0, 1);
    for (int i = 0; i < 4; ++i)
        glVertex3d(c[i][0], c[i][1], t);
    glNormal3d(0, 0, -1);
    // Reversed order, so that this face is counter-clockwise when seen from below.
    for (int i = 3; i >= 0; --i)
        glVertex3d(c[i][0], c[i][1], -t);
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double dx = c[j][0] - c[i][0], dy = c[j][1] - c[i][1];
        const double l = std::sqrt(dx * dx + dy * dy);
        // The edge turned by -90 degrees points outward: an edge from (0,0) to (2,0) gives the
        // normal (0,-1,0). An edge of zero length would divide by zero, so it keeps the previous
        // normal.
        if (l > 0.0)
            glNormal3d(dy / l, -dx / l, 0);
        glVertex3d(c[i][0], c[i][1], t);
        glVertex3d(c[i][0], c[i][1], -t);
        glVertex3d(c[j][0], c[j][1], -t);
        glVertex3d(c[j][0], c[j][1], t);
    }
    glEnd();
}

// A glyph still built at this point deletes its lists here, so the OpenGL context must be current
// then too.
CCoorSys::~CCoorSys() { Release(); }

void CCoorSys::Release()
{
    // The arrow quadric stands for the whole glyph: Build makes it first and stops without it, so
    // no lists exist when it is null.
    if (m_ArrowQuadric == nullptr)
        return;
    if (m_ArrowCount > 0)
        glDeleteLists(m_ArrowBase, m_ArrowCount);
    if (m_LetterCount > 0)
        glDeleteLists(m_LetterBase, m_LetterCount);
    gluDeleteQuadric(m_ArrowQuadric);
    if (m_LetterQuadric != nullptr)
        gluDeleteQuadric(m_LetterQuadric);
    // Clearing the handles makes a second Release, or the destructor after it, do nothing.
    m_ArrowQuadric = nullptr;
    m_LetterQuadric = nullptr;
    m_ArrowBase = m_LetterBase = 0;
    m_ArrowCount = m_LetterCount = 0;
}

void CCoorSys::Build()
{
    // Frees the lists of an earlier build, which would otherwise leak when the glyph is rebuilt
    // with a new length.
    Release();
    const double L = m_Length;
    m_ArrowQuadric = gluNewQuadric();
    if (m_ArrowQuadric == nullptr)
        return;
    gluQuadricDrawStyle(m_ArrowQuadric, GLU_FILL);
    gluQuadricNormals(m_ArrowQuadric, GLU_SMOOTH);
    m_ArrowBase = glGenLists(3);
    // glGenLists returns 0 on failure; the count then stays 0, so nothing is compiled, drawn or
    // deleted for this range.
    m_ArrowCount = m_ArrowBase != 0 ? 3 : 0;
    if (m_ArrowCount == 3) {
        glNewList(m_ArrowBase, GL_COMPILE);
        gluSphere(m_ArrowQuadric, 0.06 * L, Slices, 20);
        glEndList();
        glNewList(m_ArrowBase + 1, GL_COMPILE);
        // Shaft and cone share the length: for L = 100 the shaft runs from 0 to 88 with radius 2,
        // the cone from 88 to 100 with base radius 6.
        gluCylinder(m_ArrowQuadric, 0.02 * L, 0.02 * L, L - 0.12 * L, Slices, 1);
        glEndList();
        glNewList(m_ArrowBase + 2, GL_COMPILE);
        // The shift is recorded in the list and moves the caller's matrix on each call, so the
        // cone is called last before glPopMatrix.
        glTranslated(0, 0, L - 0.12 * L);
        gluCylinder(m_ArrowQuadric, 0.06 * L, 0.0, 0.12 * L, Slices, 1);
        glEndList();
    }

    m_LetterQuadric = gluNewQuadric();
    if (m_LetterQuadric != nullptr) {
        gluQuadricDrawStyle(m_LetterQuadric, GLU_FILL);
        gluQuadricNormals(m_LetterQuadric, GLU_FLAT);
    }
    m_LetterBase = glGenLists(4);
    m_LetterCount = m_LetterBase != 0 ? 4 : 0;
    if (m_LetterCount == 4) {
        const double s = 0.04 * L, t = 0.015 * L;
        glNewList(m_LetterBase, GL_COMPILE);
        DrawLetter(LetterX, s, t);
        glEndList();
        glNewList(m_LetterBase + 1, GL_COMPILE);
        DrawLetter(LetterY, s, t);
        glEndList();
        glNewList(m_LetterBase + 2, GL_COMPILE);
        DrawLetter(LetterZ, s, t);
        glEndList();
        glNewList(m_LetterBase + 3, GL_COMPILE);
        DrawPlate(L);
        glEndList();
    }
}

void CCoorSys::Draw() const
{
    // Without the arrow lists nothing is drawn, not even the letters.
    if (!IsBuilt() || m_ArrowCount != 3)
        return;
    const CVec3 p = m_Position;
    glEnable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The ball, with face culling.
    glPushMatrix();
    glColor4d(1, 1, 1, 1);
    glTranslated(p.x, p.y, p.z);
    glCallList(m_ArrowBase);
    glPopMatrix();

    // The arrows: shaft and cone along +Z, turned onto Y and X.
    glDisable(GL_CULL_FACE);
    glPushMatrix();
    glColor4d(1, 1, 0, 1);
    glTranslated(p.x, p.y, p.z);
    glCallList(m_ArrowBase + 1);
    glCallList(m_ArrowBase + 2);
    glPopMatrix();
    glPushMatrix();
    glColor4d(1, 0, 1, 1);
    glTranslated(p.x, p.y, p.z);
    // Turns +Z onto +Y. The translation is issued first, so the arrow turns about its own origin
    // and not the world's.
    glRotated(-90, 1, 0, 0);
    glCallList(m_ArrowBase + 1);
    glCallList(m_ArrowBase + 2);
    glPopMatrix();
    glPushMatrix();
    glColor4d(0, 1, 1, 1);
    glTranslated(p.x, p.y, p.z);
    // Turns +Z onto +X.
    glRotated(90, 0, 1, 0);
    glCallList(m_ArrowBase + 1);
    glCallList(m_ArrowBase + 2);
    glPopMatrix();

    // The letters beyond the tips and the plate at the origin.
    if (m_LetterCount == 4) {
        const double r = 1.05 * m_Length;
        glPushMatrix();
        glTranslated(p.x, p.y, p.z);
        glTranslated(r, 0, 0);
        glColor4d(0, 1, 1, 1);
        glCallList(m_LetterBase);
        // The shifts add up within one matrix: this one leads from (r,0,0) to (0,r,0), the next to
        // (0,0,r), and the last back to the origin for the plate.
        glTranslated(-r, r, 0);
        glColor4d(1, 0, 1, 1);
        glCallList(m_LetterBase + 1);
        glTranslated(0, -r, r);
        glColor4d(1, 1, 0, 1);
        glCallList(m_LetterBase + 2);
        glTranslated(0, 0, -r);
        glColor4d(0, 1, 0, 1);
        glCallList(m_LetterBase + 3);
        glPopMatrix();
    }

    // Leaves fixed states behind, not those found on entry: blending and lighting off, culling on.
    // The current colour also stays changed.
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
}
