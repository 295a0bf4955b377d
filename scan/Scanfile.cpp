// Scan files: the opening checks shared by the three readers, the import options and the
// relief-scan reader.

#include "scan/Scanfile.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Kappa.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/Reg.h"
#include "core/SafeFile.h"
#include "scan/Cylscan.h"
#include "scan/Delauney/Delauney2D.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

// Records are taken over byte for byte.
static_assert(std::endian::native == std::endian::little);

// Shared by the whole program; LoadReliefScan takes a copy of it at the start of a load.
T_IMPORTOPTIONS ImportOptions;

// ---- Import options ----

void ReadImportOptionsSettings(T_IMPORTOPTIONS& options)
{
    // BacklashDistance is not among these settings, so the struct keeps whatever value it came
    // with.
    options.DeleteEverySecondSection = RegGet(RegKeys::ImportDelSec);
    options.ReducePoints = RegGet(RegKeys::ImportKappa);
    options.Backlash = RegGet(RegKeys::ImportBacklash);
    options.BacklashAngle = RegGet(RegKeys::ImportBacklashCyl);
    options.UnRoll = RegGet(RegKeys::ImportUnRoll);
}

// Stores the same five fields under the same keys that ReadImportOptionsSettings uses; a field
// added to one must be added to the other.
void WriteImportOptionsSettings(const T_IMPORTOPTIONS& options)
{
    RegSet(RegKeys::ImportDelSec, options.DeleteEverySecondSection);
    RegSet(RegKeys::ImportKappa, options.ReducePoints);
    RegSet(RegKeys::ImportBacklash, options.Backlash);
    RegSet(RegKeys::ImportBacklashCyl, options.BacklashAngle);
    RegSet(RegKeys::ImportUnRoll, options.UnRoll);
}

// Turns off what would drop or shift points. The backlash amounts stay as they are, since
// LoadReliefScan applies no offset while Backlash is false.
void SetReliefImportOptions(T_IMPORTOPTIONS& options)
{
    options.DeleteEverySecondSection = false;
    options.ReducePoints = false;
    options.Backlash = false;
    options.UnRoll = false;
}

// ---- Coordinate system ----

namespace {

// The limits 0.81 and 1.21 belong to the axis: 0.9 and 1.1 squared in doubles lie a rounding
// step beside them, so the comparison allows for that.
bool IsValidAxis(const double a[3])
{
    // Compares the squared length, which saves a root: an axis (0, 0, 1.05) gives 1.1025 and
    // passes, (0, 0, 1.2) gives 1.44 and fails.
    const double q = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    return q >= 0.81 - 1e-12 && q <= 1.21 + 1e-12;
}

// src: three doubles in a packed record, copied byte for byte (never through a double pointer).
void CopyAxis(const void* src, double dst[3])
{
    std::memcpy(dst, src, 3 * sizeof(double));
}

} // namespace

bool IsValidCoordinateSystem(const T_SCANCOORDSYS& coordSys)
{
    // Relies on the struct being twelve doubles in a row: the origin in c[0] to c[2], then the X,
    // Y and Z axes from 3, 6 and 9.
    double c[12];
    std::memcpy(c, &coordSys, sizeof c);
    for (double v : c)
        if (!(std::fabs(v) <= 1e9)) return false;   // also refuses NaN
    return IsValidAxis(c + 3) && IsValidAxis(c + 6) && IsValidAxis(c + 9);
}

void ResetCoordinateSystem(T_SCANCOORDSYS& coordSys)
{
    // Origin at zero and three unit axes, in the same order that IsValidCoordinateSystem reads.
    const double identity[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(&coordSys, identity, sizeof identity);
}

void SetMatrixFromScanAxes(CTriangleMesh& mesh, const T_SCANCOORDSYS& coordSys)
{
    double o[3], x[3], y[3], z[3];
    CopyAxis(coordSys.Origin, o);
    CopyAxis(coordSys.XAxis, x);
    CopyAxis(coordSys.YAxis, y);
    CopyAxis(coordSys.ZAxis, z);
    mesh.SetMatrixFromAxes(CVec3(o[0], o[1], o[2]), CVec3(x[0], x[1], x[2]), CVec3(y[0], y[1], y[2]),
                           CVec3(z[0], z[1], z[2]));
}

// ---- Helpers of the readers ----

KAPPA_PARAM ScanThinningLimits(double step)
{
    // K follows the point spacing but is capped at 0.1, while D and W grow with it. A step of 0.05
    // gives K 0.05 and D and W 0.1; a step of 0.4 gives K 0.1 and D and W 0.8.
    KAPPA_PARAM p;
    p.K = step < 0.1 ? step : 0.1;
    p.D = 2.0 * step;
    p.W = 2.0 * step;
    return p;
}

// An empty profile passes, because there is no number to object to.
bool AreFinitePoints(const SECTION_POINT* points, int n)
{
    for (int i = 0; i < n; ++i) {
        const SECTION_POINT p = points[i];
        if (!IsUsableScanNumber(p.x) || !IsUsableScanNumber(p.y)) return false;
    }
    return true;
}

CScanProgress::CScanProgress(const char* text, int total)
{
    StartProgress(text, total);
    DispatchPendingMessages();
}

void CScanProgress::End()
{
    if (!m_Running) return;
    // Cleared before the messages are dispatched, so a call of End that arrives from there returns
    // at once and the progress is ended once.
    m_Running = false;
    EndProgress();
    DispatchPendingMessages();
}

// ---- The open scan file ----

int CScanFileReader::Open(const std::string& fileName)
{
    // Lets one reader be used for several files: the previous file is closed and its failure
    // forgotten before anything can go wrong with the new one.
    Close();
    m_Name = fileName;
    m_Failure = Failure::None;
    if (fileName.empty()) return 1;

    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0) return ErrorMessage("Can't open file \"%s\"", fileName.c_str());

    ReadOpen why = ReadOpen::Ok;
    m_File = OpenRegularFile(fileName, &why);
    if (!m_File && why == ReadOpen::NotRegular) return NotRegularFileError(fileName);
    if (!m_File) return ErrorMessage("Can't read from file \"%s\"", fileName.c_str());
    if (std::fread(&m_Header, 1, sizeof m_Header, m_File) != sizeof m_Header) {
        Close();
        return ErrorMessage("Can't read from file \"%s\"", fileName.c_str());
    }
    if (std::memcmp(m_Header.Magic, SCAN_MAGIC, 3) != 0) {
        Close();
        return ErrorMessage("The file \"%s\" is not a Velmarix scan!", fileName.c_str());
    }
    // The header field need not end in a zero byte, so it is copied into a buffer one byte longer
    // before it is compared as a string.
    char text[sizeof m_Header.HeaderText + 1];
    std::memcpy(text, m_Header.HeaderText, sizeof m_Header.HeaderText);
    text[sizeof m_Header.HeaderText] = '\0';
    if (strcasecmp(text, SCAN_HEADER_TEXT) != 0) {
        Close();
        return ErrorMessage("File version not correct!");
    }
    const T_SCANHEADER& h = m_Header;
    const int profiles = h.NumProfiles;
    const int pointsPerProfile = h.PointsPerProfile;
    // Also guards LoadReliefScan, which divides by PointsPerProfile to get the point spacing.
    if (pointsPerProfile == 0 || profiles == 0) {
        Close();
        return ErrorMessage("Empty file \"%s\"", fileName.c_str());
    }
    const int type = h.ScanType;
    if (type == SCAN_TYPE_RAW1 || type == SCAN_TYPE_RAW2) {
        Close();
        return ErrorMessage("RAW-file format not supported");
    }
    double extents[6];
    std::memcpy(extents, h.ScanMin, sizeof(double) * 3);
    std::memcpy(extents + 3, h.ScanMax, sizeof(double) * 3);
    for (double v : extents)
        if (!std::isfinite(v)) {
            Fail(Failure::Extents);
            return ReportError();
        }
    // Every profile has at least its header: a file too short for them is cut off.
    const long long rest = RemainingBytes(m_File);
    // Multiplied in 64 bits so that large counts cannot overflow. The point counts are still
    // unknown here; ReadProfile checks those one profile at a time. A negative rest counts as a
    // failure as well.
    if (rest < 0 || static_cast<long long>(profiles) * static_cast<long long>(sizeof(T_SCANPROFILE)) > rest) {
        Fail(Failure::Short);
        return ReportError();
    }
    return 0;
}

// May be called repeatedly. The name and the header survive, and ReportError needs both after
// closing.
void CScanFileReader::Close()
{
    if (m_File) std::fclose(m_File);
    m_File = nullptr;
}

// An unusable coordinate system does not refuse the scan; the identity takes its place and the
// points are still read.
T_SCANCOORDSYS CScanFileReader::CoordinateSystem() const
{
    T_SCANCOORDSYS cs;
    std::memcpy(&cs, &m_Header.CoordSys, sizeof cs);
    if (!IsValidCoordinateSystem(cs)) ResetCoordinateSystem(cs);
    return cs;
}

// Reads the next profile in the file, so calls must go in file order; profileIndex serves the
// error text alone. points must have room for PointsPerProfile records. On failure n stays 0,
// nothing is shown, and the caller is expected to call ReportError.
int CScanFileReader::ReadProfile(int profileIndex, T_SCANPROFILE& profile, SECTION_POINT* points, int& n)
{
    n = 0;
    if (!m_File || std::fread(&profile, 1, sizeof profile, m_File) != sizeof profile)
        return Fail(Failure::Short, profileIndex);
    const int count = profile.NumPoints;
    // This bound keeps the read inside the caller's buffer. With 500 points per profile, 0 and 500
    // are accepted, while 501 and -1 are refused.
    if (count < 0 || count > m_Header.PointsPerProfile) return Fail(Failure::Count, profileIndex, count);
    const long long bytes = static_cast<long long>(count) * static_cast<long long>(sizeof(SECTION_POINT));
    // Checked before reading, so a profile cut off in the middle is refused without filling part
    // of the buffer.
    const long long rest = RemainingBytes(m_File);
    if (rest < bytes) return Fail(Failure::Short, profileIndex);
    if (count > 0 && std::fread(points, sizeof(SECTION_POINT), static_cast<size_t>(count), m_File) !=
                         static_cast<size_t>(count))
        return Fail(Failure::Short, profileIndex);
    if (!AreFinitePoints(points, count)) return Fail(Failure::NotFinite, profileIndex);
    n = count;
    return 0;
}

// Only records the failure; the 1 lets a caller return it directly. The index is 0-based here and
// ReportError adds one for the user. A later failure replaces an earlier one.
int CScanFileReader::Fail(Failure failure, int profileIndex, int count)
{
    m_Failure = failure;
    m_FailProfile = profileIndex;
    m_FailCount = count;
    return 1;
}

// With these the loaders record failures they find themselves, outside ReadProfile; the message
// still waits for ReportError.
int CScanFileReader::FailNotFinite(int profileIndex) { return Fail(Failure::NotFinite, profileIndex); }
int CScanFileReader::FailTooFewPoints() { return Fail(Failure::TooFew); }
int CScanFileReader::FailExtents() { return Fail(Failure::Extents); }

// Unlike the Fail functions this one also shows the message, so a loader just returns. The mesh is
// emptied first, leaving no points of a refused scan behind.
int CScanFileReader::CheckWithinLimit(CTriangleMesh& mesh)
{
    if (mesh.FitsCoordinateLimit()) return 0;
    mesh.MakeEmpty();
    Fail(Failure::BeyondLimit);
    return ReportError();
}

int CScanFileReader::ReportError()
{
    // The file is released before the message appears, so it is not held open while the user reads
    // it.
    Close();
    const char* name = m_Name.c_str();
    switch (m_Failure) {
    case Failure::Count:
        return ErrorMessage("Profile %d of the scan \"%s\" claims %d points; a profile of this scan holds "
                            "0 to %d points.\n\nThe file is damaged and was not read.",
                            m_FailProfile + 1, name, m_FailCount, static_cast<int>(m_Header.PointsPerProfile));
    case Failure::NotFinite:
        return ErrorMessage("Profile %d of the scan \"%s\" holds a number that is not finite or out of range.\n\n"
                            "The file is damaged and was not read.",
                            m_FailProfile + 1, name);
    case Failure::TooFew:
        return ErrorMessage("The scan \"%s\" leaves fewer than three points to build a surface from.", name);
    case Failure::BeyondLimit:
        return ErrorMessage("The scan \"%s\" would lie beyond the largest coordinate that project and scan files "
                            "can hold (%g mm), so it could not be saved and opened again.\n\nThe file was not read.",
                            name, MAX_MESH_COORDINATE);
    case Failure::Extents:
        return ErrorMessage("The extents in the header of the scan \"%s\" are not usable numbers.\n\n"
                            "The file is damaged and was not read.",
                            name);
    // Both fall through to the general read error below the switch.
    case Failure::Short:
    case Failure::None:
        break;
    }
    return ErrorMessage("Can't read from file \"%s\"", name);
}

// ---- The relief-scan reader ----

namespace {

// Snaps every x and y of the points to the length grid (stored back as floats).
void SnapPoints(SECTION_POINT* points, int n)
{
    for (int i = 0; i < n; ++i) {
        points[i].x = static_cast<float>(SnapToGrid(points[i].x, SCAN_LENGTH_GRID));
        points[i].y = static_cast<float>(SnapToGrid(points[i].y, SCAN_LENGTH_GRID));
    }
}

// Removes every point whose x lies within 1e-8 of its predecessor's; returns the new count.
int RemoveNearPointsX(SECTION_POINT* points, int n)
{
    // After a removal i stays put, so the kept point is compared with its new neighbour: x values
    // 1, 1, 1, 2 shrink to 1, 2. The first point of a run survives with its y. When the last point
    // goes, the move covers zero records.
    int i = 0;
    while (i < n - 1) {
        if (std::fabs(static_cast<double>(points[i].x) - static_cast<double>(points[i + 1].x)) < 1e-8) {
            std::memmove(points + i + 1, points + i + 2, sizeof(SECTION_POINT) * static_cast<size_t>(n - i - 2));
            --n;
        } else {
            ++i;
        }
    }
    return n;
}

} // namespace

// Opens the file to learn its type, passes cylinder types on to their own loaders and reads the
// rest as a height relief. The mesh should come in empty: the three-point check counts all its
// vertices, and a failed read empties it.
int LoadReliefScan(CTriangleMesh& mesh, const std::string& fileName)
{
    CScanFileReader file;
    if (file.Open(fileName)) return 1;
    const T_SCANHEADER& h = file.Header();
    const int type = h.ScanType;
    if (type == SCAN_TYPE_CYL_CLOSED || type == SCAN_TYPE_CYL || type == SCAN_TYPE_CYL2) {
        // Closed first because the other loader gets the name and opens the file itself.
        file.Close();
        return LoadCylScan(mesh, fileName);
    }
    if (type == SCAN_TYPE_ZYL || type == SCAN_TYPE_ZYL2) {
        file.Close();
        return LoadZylScan(mesh, fileName);
    }

    const T_SCANCOORDSYS coordSys = file.CoordinateSystem();
    // One copy for the whole load, so all profiles are treated alike even if the global changes
    // while messages are dispatched.
    const T_IMPORTOPTIONS options = ImportOptions;
    const int numProfiles = h.NumProfiles;
    const int pointsPerProfile = h.PointsPerProfile;
    const double scanMinX = h.ScanMin[0], scanMaxX = h.ScanMax[0];
    const double step = (scanMaxX - scanMinX) / pointsPerProfile;
    // Open has checked that each extent is finite, but the difference of two huge ones, such as
    // 1e308 and -1e308, can still overflow.
    if (!std::isfinite(step)) {
        file.FailExtents();
        return file.ReportError();
    }
    const KAPPA_PARAM limits = ScanThinningLimits(step);
    // With this bit set the profile position becomes the mesh X and the point's own x becomes Y;
    // otherwise it is the other way round.
    const bool swap = (h.ScanFlags & 0x40) != 0;

    std::vector<SECTION_POINT> buffer(static_cast<size_t>(pointsPerProfile));
    SECTION_POINT* points = buffer.data();

    bool failed = false;
    {
        CScanProgress progress("Loading VQM file...", numProfiles);
        for (int j = 0; j < numProfiles && !failed; ++j) {
            StepProgress(j);   // the reading does not stop on ESC
            T_SCANPROFILE profile;
            int n = 0;
            if (file.ReadProfile(j, profile, points, n)) {
                // The message is held back until the block with the progress display has been
                // left.
                failed = true;
                break;
            }
            const double rawPosition = profile.ProfilePosition;
            // ReadProfile checks the points but not the position in the profile header, so that is
            // done here.
            if (!IsUsableScanNumber(rawPosition)) {
                failed = file.FailNotFinite(j) != 0;
                break;
            }
            // Skipped only after reading, because the file must advance past the profile. With
            // every second section deleted, profiles 0, 2, 4 stay and 1, 3, 5 go.
            if (n < 3 || (options.DeleteEverySecondSection && (j & 1))) continue;

            // Snapping comes first because it can make neighbours coincide, and those are then
            // removed before the section is thinned.
            SnapPoints(points, n);
            const double position = SnapToGrid(rawPosition, SCAN_LENGTH_GRID);
            n = RemoveNearPointsX(points, n);
            if (options.ReducePoints) n = ReduceSection2D(points, n, limits);

            double offset = 0.0;
            // Even profiles shift one way and odd ones the other: a distance of 0.02 moves them by
            // -0.02 and +0.02. With the odd ones deleted there is nothing left to align, so no
            // shift is made.
            if (options.Backlash && !options.DeleteEverySecondSection)
                offset = (j & 1) ? options.BacklashDistance : -options.BacklashDistance;

            const bool borderProfile = j == 0 || j == numProfiles - 1;
            for (int i = 0; i < n; ++i) {
                const double x = static_cast<double>(points[i].x) + offset;
                const double y = points[i].y;
                const int v = swap ? mesh.AddVertex(position, x, y) : mesh.AddVertex(x, position, y);
                // Flags the outline of the scan: all points of the first and last profile and both
                // ends of those between. The ends are taken after thinning, so they are points
                // that really enter the mesh.
                if (borderProfile || i == 0 || i == n - 1) mesh.ChangeVertexFlags(v, 1, 1);
            }
        }
    }
    // Counts what is left after skipping and thinning, so a readable file can still fail here.
    if (!failed && mesh.VertexCount() < 3) failed = file.FailTooFewPoints() != 0;
    if (failed) {
        mesh.MakeEmpty();
        return file.ReportError();
    }
    file.Close();

    SetMatrixFromScanAxes(mesh, coordSys);
    // Needs the placement set just before, and comes ahead of the triangulation so that a refused
    // scan does not pay for it.
    if (file.CheckWithinLimit(mesh)) return 1;
    // Must precede the triangulation, which is given this direction through GetDirection.
    mesh.SetDirection(CVec3(0.0, 0.0, -1.0));
    PlanarGeometry::Delauney2DTriangulate(mesh, mesh.GetDirection(), 0);   // ESC leaves the points alone
    mesh.DeleteBorderFaces();
    // Comes last because the triangulation and the border removal both change the faces it works
    // from.
    mesh.UpdateDerivedData();
    return 0;
}
