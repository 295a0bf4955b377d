/*
 * Draws the two turning supports as translucent cylinders from compiled OpenGL lists. Each draw
 * compares the support's placement revision with the one last built, rebuilds on a difference,
 * then replays the lists. Releasing or forgetting both cylinders zeroes their revisions, which
 * makes the next draw of a placed support rebuild.
 */
#include "lathe/gl/Cylinderopengl.h"

#include "lathe/Addsupportform.h"

#include <cmath>

CCylinder UpperSupportCylinder;
CCylinder LowerSupportCylinder;

CCylinder::~CCylinder()
{
    // The lists die with their context; only the quadric is the program's own memory.
    if (m_Quadric)
        gluDeleteQuadric(m_Quadric);
    m_Quadric = nullptr;
}

int CCylinder::SlicesFor(double radius)
{
    if (!(radius > CYLINDER_CHORD_ERROR) || !std::isfinite(radius))
        return 0;
    // Radius 10 gives acos(0.995) = 0.1000 and pi / 0.1000 = 31.4, so 31 slices. For a huge radius
    // acos reaches 0 and the quotient infinity; the cap below catches that before the cast to int.
    const double n = std::floor(M_PI / std::acos(1.0 - CYLINDER_CHORD_ERROR / radius));
    if (!(n < CYLINDER_MAX_SLICES))
        return CYLINDER_MAX_SLICES;
    return static_cast<int>(n);
}

bool CCylinder::Build(double radius, double length, double zLow)
{
    // After Forget the quadric still exists while the list count is 0, so Release then frees the
    // quadric without deleting names from the lost context.
    if (m_ListCount > 0 || m_Quadric)
        Release();
    const int n = SlicesFor(radius);
    if (n == 0 || !std::isfinite(length) || !std::isfinite(zLow))
        return true;

    m_FirstList = glGenLists(3);
    if (m_FirstList == 0)
        return true;
    m_Quadric = gluNewQuadric();
    if (!m_Quadric) {
        glDeleteLists(m_FirstList, 3);
        m_FirstList = 0;
        return true;
    }
    gluQuadricDrawStyle(m_Quadric, GLU_FILL);
    gluQuadricNormals(m_Quadric, GLU_SMOOTH);
    m_ListCount = 0;
    m_Slices = n;

    // The side.
    glNewList(m_FirstList, GL_COMPILE);
    // This translation stays in the matrix after the list ends and puts the low disk at zLow, so
    // the three lists must run in order inside one push/pop.
    glTranslated(0.0, 0.0, zLow);
    gluCylinder(m_Quadric, radius, radius, length, n, 1);
    glEndList();
    ++m_ListCount;
    // The low end, facing down.
    glNewList(m_FirstList + 1, GL_COMPILE);
    gluQuadricOrientation(m_Quadric, GLU_INSIDE);
    gluDisk(m_Quadric, 0.0, radius, n, 1);
    glEndList();
    ++m_ListCount;
    // The high end, facing up (the translations of the side and of this list add up).
    glNewList(m_FirstList + 2, GL_COMPILE);
    glTranslated(0.0, 0.0, length);
    gluQuadricOrientation(m_Quadric, GLU_OUTSIDE);
    gluDisk(m_Quadric, 0.0, radius, n, 1);
    glEndList();
    ++m_ListCount;
    return false;
}

void CCylinder::Release()
{
    if (m_ListCount > 0 && m_FirstList != 0)
        glDeleteLists(m_FirstList, 3);
    m_FirstList = 0;
    m_ListCount = 0;
    m_Slices = 0;
    if (m_Quadric)
        gluDeleteQuadric(m_Quadric);
    m_Quadric = nullptr;
}

void CCylinder::Forget()
{
    m_FirstList = 0;
    m_ListCount = 0;
    m_Slices = 0;
    m_Revision = 0;
}

void CCylinder::Draw()
{
    if (m_ListCount <= 0)
        return;
    glPushMatrix();
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
    glColor3d(m_Color[0], m_Color[1], m_Color[2]);
    for (int i = 0; i < m_ListCount; ++i)
        glCallList(m_FirstList + i);
    // Sets fixed states instead of restoring the caller's: lighting and blending end up off, face
    // culling on.
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glPopMatrix();
}

namespace {

void DrawOne(CCylinder& cyl, bool upper)
{
    const SUPPORT_SHAPE shape = SupportShape(upper);
    if (shape.revision != 0 && shape.revision != cyl.m_Revision) {
        cyl.Build(shape.radius, shape.length, shape.zLow);
        // Stored even when Build fails, so unusable sizes are not tried again on every draw, only
        // after a new placement.
        cyl.m_Revision = shape.revision;
    }
    cyl.Draw();
}

} // namespace

void DrawSupports()
{
    if (IsUpperSupportOn())
        DrawOne(UpperSupportCylinder, true);
    if (IsLowerSupportOn())
        DrawOne(LowerSupportCylinder, false);
}

void ReleaseSupportCylinders()
{
    UpperSupportCylinder.Release();
    LowerSupportCylinder.Release();
    UpperSupportCylinder.m_Revision = 0;
    LowerSupportCylinder.m_Revision = 0;
}

void ForgetSupportCylinders()
{
    UpperSupportCylinder.Forget();
    LowerSupportCylinder.Forget();
}
