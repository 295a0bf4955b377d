#pragma once
// The axis triad drawn in the 3-D view: a white ball at the origin, three coloured arrows along
// X (cyan), Y (magenta) and Z (yellow), the block letters X, Y and Z beyond the arrow tips and a
// green triangular plate in the XY plane. The glyph is made of OpenGL display lists and GLU
// quadrics that it owns from Build to Release; build, draw and release it while the view's
// OpenGL context is current.

#include "TriMesh/CVec3.h"

#include <GL/gl.h>

#include <cstdint>

struct GLUquadric;

class CCoorSys {
public:
    CCoorSys() = default;
    ~CCoorSys();
    CCoorSys(const CCoorSys&) = delete;
    CCoorSys& operator=(const CCoorSys&) = delete;

    // Stored only: a built glyph takes a new length when it is built again.
    void SetPosition(const CVec3& p) { m_Position = p; }
    void SetLength(double length) { m_Length = length; }
    CVec3 Position() const { return m_Position; }
    double Length() const { return m_Length; }

    // Release, then compile the arrow lists (ball, shaft, cone) and the letter lists (X, Y, Z and
    // the plate). Needs a current OpenGL context.
    void Build();
    // Deletes the lists and quadrics of a built glyph; nothing for one that was never built.
    void Release();
    // Draws the built glyph at its position; the model-view matrix is left as it was.
    void Draw() const;

    bool IsBuilt() const { return m_ArrowQuadric != nullptr; }
    GLuint ArrowListBase() const { return m_ArrowBase; }
    int32_t ArrowListCount() const { return m_ArrowCount; }
    GLuint LetterListBase() const { return m_LetterBase; }
    int32_t LetterListCount() const { return m_LetterCount; }

private:
    GLuint m_ArrowBase = 0;       // first of the arrow display lists
    int32_t m_ArrowCount = 0;     // number of arrow lists built (3)
    GLuint m_LetterBase = 0;      // first of the letter and plate display lists
    int32_t m_LetterCount = 0;    // number of those lists built (4)
    GLUquadric* m_ArrowQuadric = nullptr;
    GLUquadric* m_LetterQuadric = nullptr;
    double m_Length = 100.0;      // arrow length in world units
    CVec3 m_Position{0.0, 0.0, 0.0};
};

// One block of a letter: the quadrilateral c0..c3 in the XY plane, extruded from z = -t to z = +t,
// with front, back and side faces and their normals. Drawn at once (used inside a list).
void DrawQuadBlock(const double corners[4][2], double t);
