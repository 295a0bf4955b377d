#pragma once
// Milling-tool compensation: the contact of a tool of revolution with the mesh.
//
// A raw path point (V, Z) becomes the radius at which the tool, advanced radially towards the
// turning axis at angle V and height Z, first touches the mesh, a support cylinder or the stop
// radius. The tool is given by its outline (T_TOOLPROFILE): rings between outline points, each
// a cone about the tool axis.
//
// Tool frame of a point (V, Z): for a placed mesh point (x, y, z)
//   lateral a = x sin V - y cos V,  axial b = z - Z,  radial c = x cos V + y sin V.
// The tool axis is the radial direction; the tip lies at c = 0 and the cutter surface rises
// with the distance d = sqrt(a^2 + b^2) from the tool axis as the outline height H(d).
// A clearance is how far the tool with its tip on the turning axis lies above a segment or a
// triangle (min over it of H(d) - c); COMP_NO_CONTACT means the tool cannot touch it.
//
// Search structure: the mesh's z range cut into slices, each cut into 60 angular sectors, each
// sector holding the faces that a tool standing in it can reach. A point tests only the faces of
// its slice and sector, so it gives exactly the result of testing every face.
//
// Threads: set-up and build run on the GUI thread; while compensation jobs run, the ring table,
// the search structure and the supports are only read, by every job at once. The contact
// routines keep their temporaries on the stack and allocate nothing.

#include "TriMesh/CVec3.h"
#include "TriMesh/DPOLARf3.h"
#include "lathe/Tooldefinition.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CTriangleMesh;

// Clearance of a segment or triangle the tool cannot touch.
inline constexpr double COMP_NO_CONTACT = 50000.0;
// The program's 2 pi for the sectors.
inline constexpr double COMP_TWO_PI = 6.283185308;
// Angular sectors of a slice.
inline constexpr int COMP_SECTORS = 60;
// A ring whose radius grows by less than this ends the tool.
inline constexpr double COMP_RING_END = 0.001;
// Largest number of slices; a taller mesh gets taller slices (any height is exact).
inline constexpr int COMP_MAX_SLICES = 100000;
// Text of the error when a normal is asked beyond the last ring.
inline constexpr const char* COMP_OVERRUN_TEXT = "HcylTComp: Access Overrun i bor[]";

// A support cylinder for the compensation: a triangle in (lateral, axial, radial) at the
// support's radius spanning its axial range (axial coordinates absolute).
struct COMP_SUPPORT {
    CVec3 a, b, c;
};

// The placed corners of one face, read once when the search structure is built.
struct COMP_FACE {
    double x[3], y[3], z[3];
};

// Slices along z and 60 sectors per slice, each with the list of the faces that a tool standing
// in it can reach. Shared by the milling tools and the saw blade. Lists are kept in one
// contiguous array (compressed rows), the placed corners of every face in another.
class CCylSearchBuckets {
public:
    // Builds the structure over the placed faces of mesh. s: slice height; ra: axial reach (the
    // band of slice k is zmin + k s - ra .. zmin + (k+1) s + ra); rl: lateral reach (the sector
    // test); floorRadius: a face whose corners stay at or below this radial coordinate over the
    // whole sector is left out of it (the caller's smallest result, the stop radius);
    // skipFlat: leave out faces whose placed normal has |z| exactly 1. Progress "Preparing search
    // structure..." with ESC every 1000 faces. 0 built, 1 ESC (nothing kept).
    // Throws std::bad_alloc when memory runs out.
    int Build(const CTriangleMesh& mesh, double s, double ra, double rl, double floorRadius, bool skipFlat);
    void Free();

    bool Built() const { return m_Built; }
    // The faces of the slice and sector of (V, Z).
    void Bucket(double V, double Z, const int32_t*& begin, const int32_t*& end) const;
    // The faces of that bucket that can reach the band Z - reach < z < Z + reach: a list is kept
    // in the order of the faces' lowest z, so the faces wholly above or below the band are
    // skipped without being read. Every face the band can meet is among them.
    void Window(double V, double Z, double reach, const int32_t*& begin, const int32_t*& end) const;
    int SliceOf(double Z) const;
    static int SectorOf(double V);
    const COMP_FACE& Face(int32_t f) const { return m_Faces[static_cast<std::size_t>(f)]; }
    const COMP_FACE* Faces() const { return m_Faces.data(); }
    int FaceCount() const { return static_cast<int>(m_Faces.size()); }

    int Slices() const { return m_Slices; }
    double SliceHeight() const { return m_S; }
    // The axial reach ra the structure was built with.
    double AxialReach() const { return m_Ra; }
    double ZMin() const { return m_ZMin; }
    long long Entries() const { return static_cast<long long>(m_Index.size()); }
    std::size_t Bytes() const;

private:
    std::vector<COMP_FACE> m_Faces;
    std::vector<uint32_t> m_Start; // Slices * 60 + 1 offsets into m_Index
    std::vector<int32_t> m_Index;
    std::vector<double> m_Low;  // lowest z of the face of each entry of m_Index
    std::vector<double> m_Tall; // per bucket: the largest z extent of its faces
    double m_ZMin = 0.0, m_S = 1.0, m_Ra = 0.0;
    int m_Slices = 0;
    bool m_Built = false;
};

// ---- Outline rings (the ring table of the current compensation) ----

// Builds the ring table from an outline. Outline points that lie closer than COMP_RING_END in
// radius to the point before are left out (such a ring would end the tool early); the last
// point always stays, as the reach. Returns false for an outline of fewer than two points, a
// reach that is not above 0 or numbers that are not finite (nothing is built).
bool BuildRingTable(const T_TOOLPROFILE& profile);
int RingCount();
double RingHeight(int i);
double RingRadius(int i);
// The tool reach: the largest outline radius.
double ToolReach();
// Height of the cutter surface at distance d from the tool axis; COMP_NO_CONTACT beyond the tool.
double OutlineHeightAt(double d);
// Ring index of distance d (d >= r(i+1) advances).
int FindOutlineRing(double d);

// ---- Contact geometry (tool frame: x lateral, y axial, z radial) ----

// Outward normal of the cutter surface at the distance of p from the tool axis. Beyond the
// last ring the error COMP_OVERRUN_TEXT is counted for the calling thread (CompOverruns) and the
// last real ring is used.
CVec3 HcylTComp(const CVec3& p);
// Clearance of the tool over segment p0 p1.
double SegmentContact(const CVec3& p0, const CVec3& p1);
// Clearance of the tool over triangle a b c.
double ToolTriangleContact(const CVec3& a, const CVec3& b, const CVec3& c);

// "HcylTComp: Access Overrun" errors counted on the calling thread since the last reset. The
// compensation reports them once after its jobs have ended.
int CompOverruns();
void ResetCompOverruns();

// ---- The milling-tool compensation ----

// The supports that the next set-up takes (at most 2; the caller passes those that are on).
void SetCompSupports(const COMP_SUPPORT* supports, int count);
// Copies the supports given to SetCompSupports into out (room for 2); returns their number.
int PendingCompSupports(COMP_SUPPORT* out);

// Keeps the ring table, the mesh, the stop radius and the supports. Does nothing while the
// search structure is built. Returns 0, or 1 when the outline gives no ring table.
int SetupCylToolComp(const T_TOOLPROFILE& profile, double stopRadius, const CTriangleMesh* mesh);
// Builds the search structure: 0 built (or already built), 1 ESC or no set-up, 2 out of memory
// (reported).
int BuildCylSearchBuckets();
bool CylToolCompBuilt();
// The compensated radius of (V, Z); the point's R is ignored.
double CylToolCompRadius(double V, double Z);
inline double CylToolCompRadius(const DPOLARf3& p) { return CylToolCompRadius(p.V, p.Z); }
// Frees the search structure and the ring table; clears "built".
void FreeCylToolComp();
// The search structure of the milling compensation (for measurements).
const CCylSearchBuckets& CylToolBuckets();
