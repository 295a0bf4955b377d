#pragma once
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
