#pragma once
// Centring a scan on the turning axis: the placed scan is moved in X and Y so that the
// area-weighted centroid of its surface lies on the Z axis. Z and the rotation of the placement
// stay as they are; the vertex positions are not touched.

class CTriangleMesh;

// 0 when the scan was moved (its placement translated, its derived data rebuilt); 1 when it
// could not be: no faces, a total area of 0, or a centroid that is not a finite number. Then the
// mesh is unchanged. Nothing is shown to the user.
int CenterOnPrincipalAxis(CTriangleMesh* mesh);
