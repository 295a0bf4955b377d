#pragma once
// The tool-path store: the program's one tool path `ToolPath`, its header `PathHeader` with the
// "calculated" byte, and the path block of the project file.
//
// The path first holds the raw pattern (Lathepath), then the compensated path, then the layered
// path. The header's calculated byte is the only record of whether the path is a calculated one.
//
// GUI thread only. The compensation threads work on copies of slices, never on ToolPath.

#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#pragma pack(push, 1)
// Header of the path, also the head of the path block in the project file (2005 bytes).
struct T_PATHHEADER {
    int32_t pointCount;      // refreshed from ToolPath just before writing
    uint8_t calculated;      // 1: ToolPath holds a calculated path; 0: a raw pattern or nothing
    uint8_t reserved[2000];  // never interpreted; kept as read and written back unchanged
};
#pragma pack(pop)

static_assert(sizeof(T_PATHHEADER) == 2005, "T_PATHHEADER is 2005 packed bytes");
static_assert(offsetof(T_PATHHEADER, pointCount) == 0);
static_assert(offsetof(T_PATHHEADER, calculated) == 4);
static_assert(offsetof(T_PATHHEADER, reserved) == 5);

// Size of one point in the path block.
inline constexpr int PATH_POINT_BYTES = 25;
static_assert(sizeof(DPOLARf3) == PATH_POINT_BYTES);

// The tool path; exists for the whole run.
extern DistrVector<DPOLARf3> ToolPath;
// Its header; the calculated byte here is the store's "calculated" state.
extern T_PATHHEADER PathHeader;

// The main window's "Delete tool path" button follows the calculated byte. The main window
// installs a function that enables (true) or disables (false) it; the store calls it whenever the
// byte changes through ClearToolPath, SetToolPathPresent or a load. Null (the default): no button.
using ToolPathButtonHook = void (*)(bool enabled);
// Installs hook and returns the previous one.
ToolPathButtonHook SetToolPathButtonHook(ToolPathButtonHook hook);

// Empties ToolPath (every chunk freed), calculated := 0, disables the button.
void ClearToolPath();
// ClearToolPath; once when the main window is created.
void InitToolPathStore();
// ClearToolPath; once when the main window is destroyed.
void FreeToolPathStore();
// calculated := 1, enables the button; after a successful calculation.
void SetToolPathPresent();
// The calculated byte.
bool IsToolPathPresent();

// Writes the path block at the current position of f: the header with the point count of
// ToolPath, then every point as its 25 raw bytes. 0 written; 1 when a write failed (reported).
// The file is not closed.
int SaveToolPath(std::FILE* f);

// Reads a path block at the current position of f into header and path, checking it whole: the
// header complete, the calculated byte 0 or 1, the point count not negative and not beyond the
// bytes that remain in the file (tested before anything is allocated), every point complete and
// its V, R and Z finite. On success header and path are replaced (0). On failure the reason is
// shown and header and path are left exactly as they were (1). Touches no global state, so the
// project loader can read into temporaries and commit only a whole file.
int ReadToolPathBlock(std::FILE* f, T_PATHHEADER& header, DistrVector<DPOLARf3>& path);

// Makes header and path the store's (path is swapped into ToolPath; it receives the old points)
// and sets the button by the calculated byte.
void CommitToolPath(const T_PATHHEADER& header, DistrVector<DPOLARf3>& path);

// Reads the path block into the store: ReadToolPathBlock, then CommitToolPath. 0 read. On any
// failure (reported) the path is empty and not calculated, the reserved bytes of the header stay
// as they were, and the result is 1. The file is not closed.
int LoadToolPath(std::FILE* f);
