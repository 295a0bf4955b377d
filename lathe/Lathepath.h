#pragma once
// The raw tool-path patterns and the layer index of the tool path.
//
// Raw patterns: before any compensation the path covers the area to machine at the safe radius
// of the rawstock: passes along V (the part turns, the tool stays at one Z), passes along Z (the
// tool travels along the axis at one angle) or a spiral. BuildToolPath makes one from the scan,
// the strategy and the tool, and densifies it so that neighbouring points of a pass lie at most
// 100 du apart (du for the core drill, every point of which becomes a plunge of its own).
//
// Layer index: the first point of every depth layer of the path and the point count as end mark,
// and the layer the view shows (-1: all). The drawing of the path is in lathe/gl.
//
// GUI thread only.

#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"

#include <memory>
#include <vector>

class CTriangleMesh;
class Cnc;
struct T_STRATEGY;

// The angle step of the V patterns and of the spiral: 5 degrees.
inline constexpr double PATH_ANGLE_STEP = 0.0872664626;
// The program's 2 pi in the patterns.
inline constexpr double PATH_TWO_PI = 6.283185308;
// Largest number of points of a raw pattern; a larger one counts as not allocatable.
inline constexpr long long MAX_RAW_POINTS = 50'000'000;
// Largest number of points of a densified path.
inline constexpr long long MAX_PATH_POINTS = 150'000'000;
// The message when a path would get more points than that (with du in mm and the limit): the
// densified raw path and the compensated path alike.
inline constexpr const char* PATH_MSG_TOO_MANY_POINTS =
    "The step along the path (du) of %g mm is too small for this tool path: it would get more than %lld points";

// The message when memory runs out while a path is made: the raw path and the compensation.
inline constexpr const char* PATH_MSG_NO_MEMORY = "Not enough memory, sorry";

// The most points a path may get, by default MAX_PATH_POINTS (the limit of a path). Every
// producer of a path stops at it: the densifying of BuildToolPath and the compensation with
// PATH_MSG_TOO_MANY_POINTS (a compensation job: state RAD_FAILED, the message shown after the
// join), layers, a first section or plunges with LAYER_MSG_TOO_MANY_POINTS. limit <= 0 restores
// the default; a limit above the default is taken as the default, so no path gets more points
// than a path may hold. Returns the limit before. Set it only while no calculation runs (checks
// and the fuzzing harness lower it).
long long SetPathPointLimit(long long limit);
long long PathPointLimit();

// ---- Raw patterns ----

// Makes the raw pattern and copies it, densified, into path. 0 done. 1 when there is no pattern
// (direction 3, not reported), or when the pattern cannot be made: the step along the path (du)
// is not a number above 0, the raw pattern or the densified path would get too many points, its
// positions are not finite, or memory runs out (each reported); path is then left as it was.
// Every pattern is made by counted loops, so it ends for any finite input, also where the steps
// are below the spacing of doubles at the scan's coordinates. A step across (dv, the spiral's
// pitch) of 0 or less gives the fewest passes and turns: 2 passes, or 1 turn of the spiral.
// Clears the caller's `layers` byte when the pattern is a spiral.
int BuildToolPath(const CTriangleMesh& mesh, T_STRATEGY& strategy, const Cnc& cnc,
                  DistrVector<DPOLARf3>& path);

// Prepares a working copy of the strategy and the safe radius and builds one pattern. The array
// holds count points; null (count 0) when there is no pattern.
std::unique_ptr<DPOLARf3[]> MakeRawToolPath(const CTriangleMesh& mesh, T_STRATEGY& strategy,
                                            const Cnc& cnc, int& count);

// The pattern builders; they work on the values MakeRawToolPath prepared in the same call.
std::unique_ptr<DPOLARf3[]> MakeAlongVZigZagPath(int& count);
std::unique_ptr<DPOLARf3[]> MakeAlongVOneWayPath(int& count);
std::unique_ptr<DPOLARf3[]> MakeAlongZZigZagPath(int& count);
std::unique_ptr<DPOLARf3[]> MakeAlongZOneWayPath(int& count);
std::unique_ptr<DPOLARf3[]> MakeSpiralPath(int& count);

// Appends one full turn (as many points as one turn of the spiral, 72) at constant R and Z, each
// point the angle step s beyond the one before it, flags DP_PASS_END. count must be at least 1
// and the array must have room.
void AddFullTurn(DPOLARf3* array, int& count, double R, double Z, double s);

// The safe radius of the rawstock: for a box rawstock sqrt((M + addX/2)^2 + (M + addY/2)^2) with
// M = radius, else radius + stockAllowance.
double RawstockRadius(const Cnc& cnc, double radius);

// ---- Chords of an arc ----

// The largest angle a chord may span at radius r and stay within tol of its arc: 2 acos(1 -
// tol / r), computed as 4 asin(sqrt(tol / 2r)), which keeps its precision where tol / r lies
// below the spacing of the doubles near 1 (from a radius of about 1e16 tol on, the arc cosine
// would give 0). NaN where tol / r is beyond 2 (every chord stays within tol), r is 0 or below,
// tol is below 0, or either is not a number.
double ChordAngle(double r, double tol);

// Number of straight pieces that draw a move of angle change dV (radians) between the radii R0
// and R1 so that no chord deviates more than tol from the arc at their mean radius: 1 when the
// largest step ChordAngle(Rm, tol) is not exceeded (at a mean radius of tol/2 or less the step
// is 2 pi), else ceil(|dV| / step), at most maxPieces.
int ArcPieceCount(double R0, double R1, double dV, double tol = 0.1, int maxPieces = 100000);

// ---- Layer index ----

// Rebuilds the index: 0, every i whose point carries DP_LAYER_START while point i-1 does not,
// then the point count. The shown layer becomes -1.
void BuildLayerIndex(const DistrVector<DPOLARf3>& path);
// Entries of the index minus 1 (0 when empty).
int LayerCount();
// The entries (layer starts and the end mark).
const std::vector<int>& LayerIndex();
// The view draws layer k (0-based) only; -1 (or any k outside 0 .. LayerCount()-1) draws all.
void SetShownLayer(int k);
int ShownLayer();
// Empties the index; the shown layer becomes -1.
void ClearLayerIndex();
// The same; when the main window is destroyed.
void FreeLayerIndex();
// The index range first..last (inclusive) that the view draws of a path of n points: the shown
// layer's range, cut to the path, or the whole path. False when nothing is to be drawn.
bool ShownRange(int n, int& first, int& last);
