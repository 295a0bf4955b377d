#pragma once
// Cylinder scans: an object measured while it turns on the scanner's axis, the Z axis of the
// scan. Two layouts of the scan file format (Scanfile.h):
//   CYL - each profile is a ring at one height z; its points are (angle, radius);
//   ZYL - each profile is a line along the axis at one angle; its points are (radius, position
//         along the axis).
// Both readers build the mesh in an unrolled plane, where one coordinate is 100 times the angle
// in radians and the other the position along the axis, with the radius as height; they
// triangulate it there, remove the triangles along one border line and then, unless the import
// option UnRoll is on, map every vertex back onto the cylinder (x = r cos a, y = r sin a, z the
// axial position, each snapped to 0.005 mm). Faces with an edge of length 1e-8 or less are
// removed at the end; the mesh's scan direction is (0, 0, 0).
//
// A ring of scan type 1 is closed: when the angle it leaves open (2 pi minus the span from its
// first to its last point) is 2 degrees or more, a copy of the first point one turn further on is
// appended; otherwise the last point is replaced by that copy. The two copies of the first point
// stay separate vertices: the mesh is not welded along that seam.
//
// Both readers refuse damaged files as LoadReliefScan does (Scanfile.h) and leave the mesh empty
// on every failure.

#include <string>

class CTriangleMesh;

// Angle of a full turn used for the gap of a ring and the thinning step (a little above 2 pi).
constexpr double CYL_FULL_TURN = 6.283185308;

// 0 read; 1 failed (reported, except for an empty file name). mesh is new and empty.
int LoadCylScan(CTriangleMesh& mesh, const std::string& fileName);
int LoadZylScan(CTriangleMesh& mesh, const std::string& fileName);
