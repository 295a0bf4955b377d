#pragma once
// Saw-blade compensation: the contact of a saw blade with the mesh.
//
// The blade is a disc of radius Rs and thickness W (both with the material left), advanced
// radially towards the turning axis like the milling tools, in the tool frame of Hcyltcomp.h
// (lateral a, axial b, radial c; the blade tip at c = 0, its centre at c = Rs). Its plane is
// perpendicular to the turning axis (tilt 0) or contains it (tilt 90 degrees). An optional
// gouge check keeps a rectangular box, standing at the gouge height above the blade tip, clear
// of the mesh.
//
// The search structure is that of the milling tools with the saw's own reaches; they cover the
// blade and the gouge box both, so every face either can reach is tested.
//
// Threads: set-up and build on the GUI thread; read-only while compensation jobs run.

#include "TriMesh/CVec3.h"
#include "TriMesh/DPOLARf3.h"

#include <cstdint>

class Cnc;
class CTriangleMesh;
class CCylSearchBuckets;

// Keeps the saw geometry, the mesh and the supports given to SetCompSupports; does nothing
// while the search structure is built. Returns 0.
int SetupCylSawComp(double W, double Rs, const Cnc& tool, const CTriangleMesh* mesh);
// 0 built (or already built), 1 ESC or no set-up, 2 out of memory (reported).
int BuildSawSearchBuckets();
bool CylSawCompBuilt();
// Compensated radius of (V, Z) for the blade (and the gouge box when its check is on).
double CylSawCompRadius(double V, double Z);
inline double CylSawCompRadius(const DPOLARf3& p) { return CylSawCompRadius(p.V, p.Z); }
// Clears "built" and frees the search structure.
void FreeCylSawComp();
const CCylSearchBuckets& SawBuckets();

// Clearance of the blade over the tool-frame triangle A B C; 50000 when it cannot touch it.
double SawTriangleContact(const CVec3& A, const CVec3& B, const CVec3& C);
// The lowest value of -sqrt(Rs^2 - x^2) - c over a segment of the blade plane (x along the
// blade, c radial); 50000 when the segment lies beyond the blade.
double DiscSegmentContact(double Rs, double x1, double c1, double x2, double c2);
// The radius after the gouge check over the faces [begin, end) of the search structure: the box
// at height H over a tip at rho must stay above every face inside it.
double SawGougeRadius(const int32_t* begin, const int32_t* end, double V, double Z, double rho);
// True when P lies in triangle A B C (normal n chooses the two coordinates compared).
bool PointInTriangle(const CVec3& A, const CVec3& B, const CVec3& C, const CVec3& n, const CVec3& P);

// The saw geometry in force (for checks).
struct SAW_GEOMETRY {
    double W, Rs, stop;
    double beta, cosb, sinb;
    double axialReach, lateralReach;   // the blade's per-point face tests
    double gougeLateral, gougeAxial, gougeHeight;
    bool gouge;
    double sliceHeight, bucketAxial, bucketLateral; // the search structure's
};
SAW_GEOMETRY SawGeometry();
