#pragma once

#include <cstdint>
// 4x4 placement matrices in OpenGL's column order: element (row r, column c) is at index 4c + r,
// the translation lies in elements 12, 13 and 14. A point p is placed as M * p.

// M := identity.
void MatIdentity(double M[16]);
// M := A * M (computed in a temporary, so A may be M).
void MatMultiply(const double A[16], double M[16]);
// M := R * M, R the rotation by angle degrees about the axis (x, y, z), which callers pass as a unit vector.
void MatRotate(double angle, double x, double y, double z, double M[16]);
// M := T * M, T the translation by (tx, ty, tz).
void MatTranslate(double tx, double ty, double tz, double M[16]);
// inv := M⁻¹ by Gauss-Jordan elimination with partial pivoting; false (inv untouched) when M is
// singular or not finite.
bool MatInvert(const double M[16], double inv[16]);
// Window coordinates (x, y in pixels from the viewport's lower left, z the depth 0..1) back to
// object coordinates through the model-view and projection matrices, as OpenGL's unprojection
// does. False for an empty viewport, singular matrices or a result that is not finite.
bool MatUnproject(double winX, double winY, double winZ, const double modelView[16], const double projection[16],
                  const int32_t viewport[4], double out[3]);
