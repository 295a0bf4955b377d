#pragma once
// Small geometric value types.
//
// CVec3  - a point or direction in space, three doubles x, y, z (millimetres).
// CVec2  - its two-dimensional sibling.
// FVECTOR3 - three floats, the element type of the arrays handed to OpenGL.
//
// The default constructors leave the components unset (the types stay trivial, so large
// arrays of them cost nothing to create); value-initialisation (CVec3{} or CVec3()) zeroes them.

#include <cmath>

// Largest magnitude of a coordinate (mm) that the readers of meshes and scans take, and of a
// placement entry of a project's mesh: far beyond any real part, and small enough that squares
// and products of coordinates (the radii of the cylinder box, the triangulation's tests, the NC
// program's counts) stay finite numbers.
inline constexpr double MAX_MESH_COORDINATE = 1e15;

// True when v is a finite number of at most MAX_MESH_COORDINATE in magnitude (false for NaN).
inline bool IsUsableCoordinate(double v) { return v >= -MAX_MESH_COORDINATE && v <= MAX_MESH_COORDINATE; }

// True when each of the n values v[0 .. n-1] is a usable coordinate.
inline bool AreUsableCoordinates(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!IsUsableCoordinate(v[i])) return false;
    return true;
}

class CVec3 {
public:
    double x, y, z;

    CVec3() = default;
    constexpr CVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    void Set(double ax, double ay, double az) { x = ax; y = ay; z = az; }
    void SetAll(double v) { x = y = z = v; }

    // Component i: 0 is x, 1 is y, 2 is z. The index is not tested.
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const double& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    CVec3& operator+=(const CVec3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    CVec3& operator-=(const CVec3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    CVec3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    CVec3& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }

    double SquaredLength() const { return x * x + y * y + z * z; }
    double Length() const { return std::sqrt(x * x + y * y + z * z); }
    // Divides the vector by its length. A zero vector has no direction: callers that can meet
    // one test the length first.
    CVec3& Normalize() { const double l = Length(); x /= l; y /= l; z /= l; return *this; }
};

inline CVec3 operator+(const CVec3& a, const CVec3& b) { return CVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline CVec3 operator-(const CVec3& a, const CVec3& b) { return CVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline CVec3 operator-(const CVec3& a) { return CVec3(-a.x, -a.y, -a.z); }
inline CVec3 operator*(const CVec3& v, double s) { return CVec3(v.x * s, v.y * s, v.z * s); }
inline CVec3 operator*(double s, const CVec3& v) { return CVec3(v.x * s, v.y * s, v.z * s); }
inline CVec3 operator/(const CVec3& v, double s) { return CVec3(v.x / s, v.y / s, v.z / s); }

inline double Dot(const CVec3& a, const CVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double SquaredLength(const CVec3& v) { return Dot(v, v); }
inline double Length(const CVec3& v) { return std::sqrt(Dot(v, v)); }
inline CVec3 CrossProduct(const CVec3& a, const CVec3& b)
{
    return CVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Equal when every component differs by less than 1e-8 (absolute, per component).
inline bool operator==(const CVec3& a, const CVec3& b)
{
    return std::fabs(a.x - b.x) < 1e-8 && std::fabs(a.y - b.y) < 1e-8 && std::fabs(a.z - b.z) < 1e-8;
}
inline bool operator!=(const CVec3& a, const CVec3& b) { return !(a == b); }

class CVec2 {
public:
    double x, y;

    CVec2() = default;
    constexpr CVec2(double ax, double ay) : x(ax), y(ay) {}

    void Set(double ax, double ay) { x = ax; y = ay; }

    // Component i: 0 is x, 1 is y. The index is not tested.
    double& operator[](int i) { return i == 0 ? x : y; }
    const double& operator[](int i) const { return i == 0 ? x : y; }

    CVec2& operator+=(const CVec2& b) { x += b.x; y += b.y; return *this; }
    CVec2& operator-=(const CVec2& b) { x -= b.x; y -= b.y; return *this; }
    CVec2& operator*=(double s) { x *= s; y *= s; return *this; }
    CVec2& operator/=(double s) { x /= s; y /= s; return *this; }

    double Length() const { return std::sqrt(x * x + y * y); }
    // Divides by the length; a zero vector is the caller's business.
    CVec2& Normalize() { const double l = Length(); x /= l; y /= l; return *this; }
    // Turns the vector by +90 degrees in place: (x, y) becomes (-y, x).
    CVec2& Perpendicular() { const double t = x; x = -y; y = t; return *this; }
};

inline CVec2 operator+(const CVec2& a, const CVec2& b) { return CVec2(a.x + b.x, a.y + b.y); }
inline CVec2 operator-(const CVec2& a, const CVec2& b) { return CVec2(a.x - b.x, a.y - b.y); }
inline CVec2 operator*(const CVec2& v, double s) { return CVec2(v.x * s, v.y * s); }
inline CVec2 operator/(const CVec2& v, double s) { return CVec2(v.x / s, v.y / s); }
inline double Dot(const CVec2& a, const CVec2& b) { return a.x * b.x + a.y * b.y; }

// Three floats, handed to OpenGL as they are.
struct FVECTOR3 {
    float x, y, z;
};
static_assert(sizeof(FVECTOR3) == 12, "FVECTOR3 must be three packed floats");

// Each component converted to the nearest float.
inline FVECTOR3 ToFVECTOR3(const CVec3& v)
{
    return FVECTOR3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
