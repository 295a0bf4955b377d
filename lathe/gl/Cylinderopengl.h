#pragma once
// The support cylinders in the 3-D view: blue cylinders with closed ends on the turning axis.
//
// A CCylinder keeps three display lists: the side, the low end and the high end. Display lists
// live in the OpenGL context, so they are built only while the view's context is current: the
// supports are placed by UpdateSupports (lathe/Addsupportform.h), and DrawSupports builds a
// cylinder again whenever its support was placed anew since the last build.

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>

// Colour of the support cylinders.
inline constexpr double SUPPORT_COLOR[3] = {0.0, 0.5, 1.0};
// Largest deviation of the drawn circle from the true one, mm.
inline constexpr double CYLINDER_CHORD_ERROR = 0.05;
// At most this many slices (reached only by cylinders of some 250 m radius).
inline constexpr int CYLINDER_MAX_SLICES = 10000;

class CCylinder {
public:
    CCylinder() = default;
    ~CCylinder();
    CCylinder(const CCylinder&) = delete;
    CCylinder& operator=(const CCylinder&) = delete;

    // Builds the display lists of a cylinder of the radius from z low to z low + length, with
    // its two ends. Releases the previous lists first. Returns true when nothing was built: a
    // radius of 0.05 or less, or sizes that are not finite numbers. Needs a current context.
    bool Build(double radius, double length, double zLow);
    // Deletes the display lists and the quadric when there are any.
    void Release();
    // Draws the lists in the support colour, translucent and lit, both faces; nothing when none
    // are built.
    void Draw();
    // Forgets the lists without deleting them (their context is gone).
    void Forget();

    // Slices of a cylinder of the radius: pi / acos(1 - 0.05 / radius), truncated, so the chord
    // of one slice deviates at most 0.05 mm from the circle; 0 for a radius of 0.05 or less.
    static int SlicesFor(double radius);

    GLuint m_FirstList = 0;          // first display-list name
    int32_t m_ListCount = 0;         // lists compiled
    GLUquadric* m_Quadric = nullptr; // none when nothing is built
    double m_Color[3] = {SUPPORT_COLOR[0], SUPPORT_COLOR[1], SUPPORT_COLOR[2]};
    int m_Slices = 0;                // slices of the built cylinder
    uint32_t m_Revision = 0;         // placement of the support that was built
};

// The cylinders of the upper and the lower support.
extern CCylinder UpperSupportCylinder;
extern CCylinder LowerSupportCylinder;

// Draws the upper, then the lower support, each only when it is on; a support placed anew since
// its cylinder was built is built again first. The scene drawing calls it first.
void DrawSupports();
// Deletes both cylinders' lists (the view's context must be current), e.g. before it is destroyed.
void ReleaseSupportCylinders();
// Forgets both cylinders' lists after their context was lost; the next DrawSupports rebuilds them.
void ForgetSupportCylinders();
