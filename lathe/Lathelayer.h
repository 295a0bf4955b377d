#pragma once
// Depth layers, first-section layers and core-drill plunging of the compensated tool path.
//
// R-layer milling: the material between the rawstock and the compensated path (the final
// surface) is removed in L layers of equal thickness ld, from the outside in. Layer k lies
// between the depths k ld and (k + 1) ld below the stock surface: the path is clamped to the
// layer's bottom, parts above its top are left out, and the pieces that remain become passes.
// With links on, passes whose ends lie closer than 3 dv are joined by a short compensated move
// (the limit is (3 dv)^2, so a step across below 0 links as its size does, and 0 links nothing).
// Each layer is written to a temporary file of raw 25-byte DPOLARf3 records as soon as it is
// made, so only one layer is held in memory besides the input path; at the end the file
// replaces the path.
//
// First-section mode roughs out only the first section of the path (up to its first pass end)
// in sweeps back and forth, in memory. Core-drill plunging turns every point that lies deep
// enough into a plunge, optionally pecking in steps of the layer depth, through the same file.
//
// The temporary file ("VLX*.TMP" in the temporary folder) never outlives a run: it is deleted
// after it was read back, and on every failure or abort.
//
// The link moves are compensated with the compensation of the current calculation, so the
// layering runs after the compensation and before its search structure is freed. GUI thread
// only; progress through the status-bar progress bar, where ESC ends the layers (not the reading
// back of the file).
//
// A layer depth too small for the job is refused before anything is written: the layers, the
// sweeps of the first section and the pecks are counted in doubles (no ratio of depths
// overflows), and when the path would get more points than a path may hold (PathPointLimit) the
// run ends at once with LAYER_MSG_TOO_MANY_POINTS. For the full layering that count is a sure
// one taken from the path's geometry without making the layers; where the records pass the limit
// all the same (links add points the sure count does not see), the writing stops with the same
// message the moment the records written, or those and the records sure to come from the layers
// still to be made, pass it, and the file is deleted. Every layer is made once. Layers below
// every point of the path get nothing and are left out.

#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CTriangleMesh;
class Cnc;
struct T_STRATEGY;

#pragma pack(push, 1)
// One pass of the layer path (in memory only).
struct LAYER_PASS {
    int32_t start;  // index of the pass's first point in the layer path
    int32_t count;  // number of points of the pass
    uint8_t spare;  // always 0
};
#pragma pack(pop)
static_assert(sizeof(LAYER_PASS) == 9);
static_assert(offsetof(LAYER_PASS, start) == 0);
static_assert(offsetof(LAYER_PASS, count) == 4);
static_assert(offsetof(LAYER_PASS, spare) == 8);

// Size of the pass table: the passes one layer may have.
inline constexpr int LAYER_MAX_PASSES = 20000;

// Messages of the layering.
inline constexpr const char* LAYER_MSG_TEMPFILE =
    "Program not able to open temporary file. Free more space on your disk drive";
inline constexpr const char* LAYER_MSG_NO_LINK_MEMORY = "Can't allocate memory for Linking!";
inline constexpr const char* LAYER_MSG_TOO_MANY_LINKS = "Too many links in data, max %d";
inline constexpr const char* LAYER_MSG_DISK_FULL = "Disk is full!";
inline constexpr const char* LAYER_MSG_BAD_DEPTH = "Not valid layer depth!";
inline constexpr const char* LAYER_MSG_NO_MEMORY = "Not enough memory, sorry";
inline constexpr const char* LAYER_MSG_NO_SCAN = "There is no scan to layer the tool path over";
// Layers, a first section or pecks that would give the path more points than it may have (with
// the layer depth in mm and the limit).
inline constexpr const char* LAYER_MSG_TOO_MANY_POINTS =
    "The layer depth of %g mm is too small for this tool path: it would get more than %lld points";

// ---- The driver's calls ----

// Keeps the mesh and the tool record (not owned; they must outlive the run), copies the
// strategy, opens the temporary file (unless only the first section is layered), computes the
// layer count and thickness, switches links on when the direction mode is 0, the tool is not a
// saw and not only the first section is layered, and allocates the pass table. A layer depth
// that is not a number above 0 is refused ("Not valid layer depth!") before anything is opened.
// 0 ok, 1 failed (reported; nothing left open).
int BeginLayerMilling(const CTriangleMesh* mesh, const T_STRATEGY& strategy, const Cnc& cnc);
// LayerToolPathAlt when only the first section is layered, else LayerAllLayers. 0 ok, 1 failed.
int LayerToolPath(DistrVector<DPOLARf3>& path);
// The spiral's first section in layers: frees what BeginLayerMilling opened for the full
// layering (file, pass table), then LayerToolPathAlt.
int LayerFirstSection(DistrVector<DPOLARf3>& path);

// Opens the temporary file and keeps the mesh, the tool record and a copy of the strategy; links
// off. 0 ok, 1 when the file cannot be opened (reported).
int BeginPlunging(const CTriangleMesh* mesh, const T_STRATEGY& strategy, const Cnc& cnc);
// Plunges at every point at least the minimum drilling depth below the stock, pecking in steps
// of the layer depth when R layers are on; the result replaces path. 0 ok, 1 failed (reported).
// On failure path may be empty.
int PlungeToolPath(DistrVector<DPOLARf3>& path);

// First-section layers in place. 0 ok (also when nothing is to be done), 1 failed (reported;
// path unchanged).
int LayerToolPathAlt(DistrVector<DPOLARf3>& path);

// Closes and deletes the temporary file, frees the pass table and the layer path. Every routine
// above does this itself when it ends; calling it again does nothing.
void EndLayering();

// ---- The steps (for the driver's tests and the unit's own) ----

// Every layer that can get points in turn, then the file read back into path. Progress "Layer
// processing tool path..." over the layers; ESC ends the layering (1, no message). Layers, or
// records sure to come, beyond the limit of a path end it before anything is written; records
// that pass the limit all the same end it the moment they do. On failure the temporary file is
// deleted, path keeps its points in their order (or is empty after a failed read-back), and 1 is
// returned.
int LayerAllLayers(DistrVector<DPOLARf3>& path);
// Layer k of path into the layer path, then WriteLayerPasses. 0 ok, 1 failed (reported).
// path is reversed while it is worked on for the odd layers of direction mode 0, and restored.
int LayerOnePass(int k, DistrVector<DPOLARf3>& path);
// The crossing of segment PA PB with the level line LA LB (same V and Z as PA and PB, level
// radii in R). False when there is none; else out (flags 0) and true.
bool IntersectSegmentLevel(const DPOLARf3& LA, const DPOLARf3& LB, const DPOLARf3& PA, const DPOLARf3& PB,
                           DPOLARf3& out);
// Drops the inner points of the layer path that lie on a straight line at one radius with their
// neighbours; ORs flags into the first point. Paths of fewer than 3 points stay unchanged.
void RemoveCollinearPoints(unsigned char flags);
// Fills the pass table from the layer path's pass starts. 0 ok; 1 with "Too many links in data,
// max 20000" when a 20001st pass begins.
int CollectPasses();
// Joins each pass to the first later pass one of whose ends lies within 3 dv of its end (or start):
// PassEndDistanceSq below the limit (3 dv)^2. A limit of 0 joins nothing; an infinite one (a step
// across beyond 1e153 in size) joins every pass to the first later pass.
void LinkPasses();
// ((A.R + B.R) / 2 (A.V - B.V))^2 + (A.Z - B.Z)^2.
double PassEndDistanceSq(const DPOLARf3& A, const DPOLARf3& B);
void LinkPassAsIs(int i, int j);
void LinkPassReversed(int i, int j);
void LinkPassReverseCurrent(int i, int j);
void LinkPassReverseBoth(int i, int j);
// Writes the layer path to the temporary file: approach points at start height before pass
// starts, compensated links into linked passes. 0 ok; 1 failed ("Disk is full!", too many
// passes, or a link that could not be compensated).
int WriteLayerPasses();
// A new temporary file opened for writing. 0 ok, 1 with the temporary-file message.
int OpenLayerTempFile();
// Closes the temporary file (a failed close is "Disk is full!"), then reads its records into
// path and deletes it. 0 ok; 1 on a short read or a failed close, with path empty and the
// file deleted.
int ReadBackToolPath(DistrVector<DPOLARf3>& path);
// Distance from the turning axis to the rawstock's outline in the direction (cos V, sin V).
double StockRadiusAtAngle(double V);

// ---- State, for checks ----

long long LayeringCount();      // L
double LayerThickness();        // ld
bool LayerLinksOn();
double LayerLinkLimit();        // (3 dv)^2
// The layer path (one layer at a time).
DistrVector<DPOLARf3>& LayerPath();
// The pass table: LayerPassCount() entries; null when it is not allocated.
LAYER_PASS* LayerPasses();
int LayerPassCount();
// Records written to the temporary file in this run.
int LayerPointCounter();
// After BeginLayerMilling: the records that layering path is sure to write, counted from the path
// alone without making the layers (the layering refuses the layer depth at once when they are
// more than a path may hold). Never more than the layering writes.
double LayerRecordsAtLeast(const DistrVector<DPOLARf3>& path);
// The temporary file's path; empty when there is none.
const std::string& LayerTempFileName();

// The compensation of a link move (the two-point path from the last written point to the
// linked point), in place, without progress: 0 ok, 1 aborted or failed. By default the
// calculation's own single-job compensation.
using LayerLinkCompensation = int (*)(DistrVector<DPOLARf3>& link, int showProgress);
// Installs fn (null: the default) and returns the one installed before.
LayerLinkCompensation SetLayerLinkCompensation(LayerLinkCompensation fn);
