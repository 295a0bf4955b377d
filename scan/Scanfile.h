#pragma once
// Scan files of the Velmarix scanners and the relief-scan reader.
//
// One binary layout serves three kinds of scan: a fixed header of 762 bytes, then one profile
// after another, each a header of 148 bytes followed by its point records (SECTION_POINT, 9
// bytes). The scan type of the header tells relief scans (parallel straight profiles seen from
// one side), cylinder scans in rings (CYL) and cylinder scans along the axis (ZYL) apart. All
// numbers are little-endian and byte-packed; lengths are millimetres, angles radians.
//
// A reader fills a new, empty mesh with the measured points as vertices, triangulates them in
// the plane across the scan direction, removes the triangles along one border line of the scan
// (border codes in the vertices' flag words, CTriangleMesh::DeleteBorderFaces) and places the
// result with the scan's own coordinate system. The cylinder readers are in Cylscan.h.
//
// Damaged files. Every count is checked against the file before anything is read or allocated
// from it; a profile whose point count is negative or above PointsPerProfile, a number that is
// not finite, a file that ends early, a scan that leaves fewer than three points and a scan
// whose placement puts it beyond the coordinate limit of the readers are refused with a message.
// A refused file leaves the mesh empty: never a part of a scan.

#include "TriMesh/CVec3.h"
#include "TriMesh/Kappa.h"
#include "TriMesh/Scannerfilter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CTriangleMesh;

#pragma pack(push, 1)
// The scan's own coordinate system: origin, then the X, Y and Z axes.
struct T_SCANCOORDSYS {
    double Origin[3];
    double XAxis[3];
    double YAxis[3];
    double ZAxis[3];
};

// The first 762 bytes of a scan file.
struct T_SCANHEADER {
    char Magic[3];                // "VQM", no terminator
    char HeaderText[80];          // "VELM technology (C) v2" (any case), NUL-terminated
    int16_t ScanType;             // see SCAN_TYPE_*
    uint16_t NumProfiles;         // profiles that follow
    int32_t NumPoints;            // total points; only a size hint
    uint16_t PointsPerProfile;    // most points in one profile
    double ScanMin[3];            // smallest x, y, z of the scan
    double ScanMax[3];            // largest x, y, z
    uint8_t Reserved1[6];
    uint8_t ScanFlags;            // 0x40: relief profiles lie along Y
    uint8_t Reserved2[6];
    T_SCANCOORDSYS CoordSys;
    uint8_t Reserved3[512];
};

// The header of one profile; NumPoints SECTION_POINT records follow it directly.
struct T_SCANPROFILE {
    int16_t NumPoints;
    uint8_t Reserved1[2];
    double ProfileAngle;          // angle of a ZYL profile about the axis, radians
    double ProfilePosition;       // Y of a relief profile, Z of a CYL ring
    uint8_t Reserved2[128];
};
#pragma pack(pop)

static_assert(sizeof(T_SCANCOORDSYS) == 96);
static_assert(sizeof(T_SCANHEADER) == 762);
static_assert(offsetof(T_SCANHEADER, Magic) == 0);
static_assert(offsetof(T_SCANHEADER, HeaderText) == 3);
static_assert(offsetof(T_SCANHEADER, ScanType) == 83);
static_assert(offsetof(T_SCANHEADER, NumProfiles) == 85);
static_assert(offsetof(T_SCANHEADER, NumPoints) == 87);
static_assert(offsetof(T_SCANHEADER, PointsPerProfile) == 91);
static_assert(offsetof(T_SCANHEADER, ScanMin) == 93);
static_assert(offsetof(T_SCANHEADER, ScanMax) == 117);
static_assert(offsetof(T_SCANHEADER, ScanFlags) == 147);
static_assert(offsetof(T_SCANHEADER, CoordSys) == 154);
static_assert(offsetof(T_SCANHEADER, Reserved3) == 250);
static_assert(sizeof(T_SCANPROFILE) == 148);
static_assert(offsetof(T_SCANPROFILE, NumPoints) == 0);
static_assert(offsetof(T_SCANPROFILE, ProfileAngle) == 4);
static_assert(offsetof(T_SCANPROFILE, ProfilePosition) == 12);
static_assert(offsetof(T_SCANPROFILE, Reserved2) == 20);

// Scan types of the header. Types 3 and 4 (raw scanner data) are refused; every type not listed
// is a relief scan.
constexpr int SCAN_TYPE_CYL_CLOSED = 1;   // rings around the axis, each a closed ring
constexpr int SCAN_TYPE_CYL = 2;          // rings (also 5)
constexpr int SCAN_TYPE_RAW1 = 3;
constexpr int SCAN_TYPE_RAW2 = 4;
constexpr int SCAN_TYPE_CYL2 = 5;
constexpr int SCAN_TYPE_ZYL = 6;          // profiles along the axis (also 7)
constexpr int SCAN_TYPE_ZYL2 = 7;

constexpr const char* SCAN_MAGIC = "VQM";
constexpr const char* SCAN_HEADER_TEXT = "VELM technology (C) v2";

// Grids by which scan coordinates are snapped on reading.
constexpr double SCAN_LENGTH_GRID = 0.005;                   // millimetres
constexpr double SCAN_ANGLE_GRID = 8.726646259971648e-05;    // radians (0.005 degrees)

// The import options: one process-wide record that the readers only read. The import-options
// dialog and the wrap dialog set it before a reader runs. Everything is off at start-up.
struct T_IMPORTOPTIONS {
    bool DeleteEverySecondSection = false;   // profiles with an odd index are skipped
    bool ReducePoints = false;               // every profile is thinned by curvature
    bool Backlash = false;                   // alternate profiles shifted against each other
    double BacklashDistance = 0.0;           // mm, relief and ZYL scans
    double BacklashAngle = 0.0;              // degrees, CYL scans
    bool UnRoll = false;                     // cylinder scans stay unrolled
};
extern T_IMPORTOPTIONS ImportOptions;

// The options as kept in the settings store ("Import.DelSec", "Import.Kappa", "Import.Backlash",
// "Import.Backlash.Cyl", "Import.UnRoll"). BacklashDistance has no setting and is left as it is.
void ReadImportOptionsSettings(T_IMPORTOPTIONS& options);
void WriteImportOptionsSettings(const T_IMPORTOPTIONS& options);
// The options for a relief import: thinning, every-second-section, backlash and unrolling off.
void SetReliefImportOptions(T_IMPORTOPTIONS& options);

// Valid when each of the 12 components has an absolute value of at most 1e9 and the squared
// length of each axis lies in [0.81, 1.21]. Numbers that are not finite make it invalid.
bool IsValidCoordinateSystem(const T_SCANCOORDSYS& coordSys);
// Origin (0, 0, 0), axes (1, 0, 0), (0, 1, 0), (0, 0, 1).
void ResetCoordinateSystem(T_SCANCOORDSYS& coordSys);
// mesh.SetMatrixFromAxes with the origin and the three axes of coordSys.
void SetMatrixFromScanAxes(CTriangleMesh& mesh, const T_SCANCOORDSYS& coordSys);

// Reads a relief scan into mesh (new and empty). Files whose header names a cylinder type are
// read by LoadCylScan or LoadZylScan instead. 0 read; 1 failed (reported, except for an empty
// file name), with the mesh left empty.
int LoadReliefScan(CTriangleMesh& mesh, const std::string& fileName);

// One open scan file: the opening checks, then profile by profile. Shared by the three readers.
class CScanFileReader {
public:
    CScanFileReader() = default;
    ~CScanFileReader() { Close(); }
    CScanFileReader(const CScanFileReader&) = delete;
    CScanFileReader& operator=(const CScanFileReader&) = delete;

    // The opening checks, in this order: empty name (1, no message), no such file, header not
    // readable, wrong magic, wrong header text, no profiles or no points per profile, raw scanner
    // data; then extents that are not finite numbers and a profile count the rest of the file
    // cannot hold. 0 when the file is open and its header in Header(); 1 after the message.
    int Open(const std::string& fileName);
    void Close();

    const T_SCANHEADER& Header() const { return m_Header; }
    // The header's coordinate system, replaced by the identity when it is not valid.
    T_SCANCOORDSYS CoordinateSystem() const;

    // Reads the next profile header and its points into points (room for PointsPerProfile
    // records). 0 with n set; 1 when the file ends early, the count is negative or above
    // PointsPerProfile, or a point coordinate is not a finite number: the failure is kept for
    // ReportError, nothing is shown yet. profileIndex names the profile in the message.
    int ReadProfile(int profileIndex, T_SCANPROFILE& profile, SECTION_POINT* points, int& n);

    // Failures found by the readers themselves, kept for ReportError (always 1).
    int FailNotFinite(int profileIndex);
    int FailTooFewPoints();
    int FailExtents();
    // 0 when the placed scan in mesh lies within the coordinate limit of the readers; otherwise
    // (the placement, the unrolled angle or the backlash take it beyond) the mesh is emptied and
    // the refusal shown as ReportError shows it: 1.
    int CheckWithinLimit(CTriangleMesh& mesh);

    // Closes the file and shows the message of the kept failure. Returns 1.
    int ReportError();

private:
    enum class Failure { None, Short, Count, NotFinite, TooFew, Extents, BeyondLimit };
    int Fail(Failure failure, int profileIndex = 0, int count = 0);

    FILE* m_File = nullptr;
    std::string m_Name;
    T_SCANHEADER m_Header{};
    Failure m_Failure = Failure::None;
    int m_FailProfile = 0;
    int m_FailCount = 0;
};

// Progress bar of one read: started with text over total steps, ended on every way out.
class CScanProgress {
public:
    CScanProgress(const char* text, int total);
    ~CScanProgress() { End(); }
    CScanProgress(const CScanProgress&) = delete;
    CScanProgress& operator=(const CScanProgress&) = delete;
    void End();

private:
    bool m_Running = true;
};

// K = min(step, 0.1), D = W = 2 step.
KAPPA_PARAM ScanThinningLimits(double step);

// Largest magnitude of a coordinate, angle or position the readers take (mm or radians): far
// beyond any scan, and small enough that snapping, the factor 100 of the unrolled angle and the
// triangulation's products stay within floats and doubles.
// The same limit as every mesh reader's.
constexpr double SCAN_MAX_COORDINATE = MAX_MESH_COORDINATE;

// True when v is a finite number of at most SCAN_MAX_COORDINATE in magnitude.
inline bool IsUsableScanNumber(double v) { return IsUsableCoordinate(v); }
// True when every x and y of the n points is a usable number.
bool AreFinitePoints(const SECTION_POINT* points, int n);
