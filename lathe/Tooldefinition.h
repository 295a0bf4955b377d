#pragma once
// Tool outlines for the compensation.
//
// A milling tool, a core drill and an engraving tool are surfaces of revolution about the tool
// axis, described by their outline: a polyline in the half-plane (radius from the tool axis,
// height along the axis above the tool tip). A saw blade is described by its width and radius.
// Every outline is already enlarged by the material left m (which may be negative); arcs are
// replaced by chords whose sagitta does not exceed the chord tolerance.
//
// The unit keeps one outline at a time in two tables of TOOLPROFILE_POINTS doubles (module
// storage). A T_TOOLPROFILE only carries pointers to them and the count; building a new outline
// overwrites the previous one. Builders report nothing: an outline that the sizes do not give
// has count 0 (a saw blade radius 0). Outlines that would need more points than the tables hold
// are refused, and no outline ever holds a number that is not finite.
//
// Threads: built and freed on the GUI thread; the compensation jobs only read the tables while
// they run.

#include <cstdint>

// Points each table holds.
inline constexpr int TOOLPROFILE_POINTS = 1000;
// Chord tolerance of the arcs of ball and bull-nose shapes, millimetres.
inline constexpr double TOOLPROFILE_TOLERANCE = 0.05;

// The outline of a shaped tool. Point 0 is the tip (0, 0); radii do not decrease along the
// outline, and the last point has the largest radius (the reach of the tool).
struct T_TOOLPROFILE {
    double* radius = nullptr; // distance of point i from the tool axis, mm
    double* height = nullptr; // height of point i above the tool tip, mm
    int32_t count = 0;        // valid points; 0 marks an invalid outline
};

// The saw blade.
struct T_SAWPROFILE {
    double width = 0.0;  // total blade width including material left, mm
    double radius = 0.0; // blade radius including material left, mm; 0 marks an invalid blade
};

// Allocates both tables (when not yet there) and sets the count to 0.
void InitToolProfile();
// Frees both tables; the pointers become null and the count 0.
void FreeToolProfile();
// The current outline (pointers to the tables and the count).
T_TOOLPROFILE CurrentToolProfile();

// Number of chords that replace an arc of radius f and sweep phi with sagitta at most tol:
// ceil(phi / (2 acos(1 - tol / f))). -1 when that is not a finite count (f or tol not above 0,
// a sweep that is not finite) or when it exceeds limit. The acos argument is clamped to [-1, 1].
int ArcChordCount(double f, double phi, double tol, int limit);

// Builders. Each fills the tables and returns the outline (count 0 when invalid). The tables are
// allocated when InitToolProfile has not run.
T_TOOLPROFILE BuildBallEndProfile(double R, double m, double tol);
T_TOOLPROFILE BuildBullNoseProfile(double R, double r, double m, double tol);
T_TOOLPROFILE BuildFlatEndProfile(double R, double m);
T_TOOLPROFILE BuildCoreDrillProfile(double R);
T_TOOLPROFILE BuildConicFlatProfile(double R, double r2, double L, double m);
T_TOOLPROFILE BuildConicBullNoseProfile(double R, double r2, double rc, double L, double m, double tol);
T_TOOLPROFILE BuildConicBallProfile(double r, double R, double L, double m, double tol);
// The saw blade: width w + 2 sqrt(2) m, radius R + m; radius 0 when either is not above 0.
T_SAWPROFILE BuildSawProfile(double R, double w, double m);

// Extends a valid outline by the holder disc of the gouge check (height H, radius Rg): the
// points (last radius + 0.01, H) and (Rg, H). The outline becomes invalid when its last point
// is higher than H, reaches farther than Rg, or the two points do not fit the tables.
// An invalid outline is returned unchanged.
T_TOOLPROFILE AddGougeCheckToProfile(T_TOOLPROFILE profile, double H, double Rg);
