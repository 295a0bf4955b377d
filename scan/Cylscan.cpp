// The readers of cylinder scans in rings (CYL) and along the axis (ZYL).

#include "scan/Cylscan.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/DPOLARf3.h"
#include "TriMesh/Kappa.h"
#include "TriMesh/Scannerfilter.h"
#include "core/Progressbar.h"
#include "scan/Delauney/Delauney2D.h"
#include "scan/Scanfile.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Shift that puts the closing copy of a ring's first point one turn on; the width of the gap is
// measured with CYL_FULL_TURN instead.
constexpr double kTwoPi = 6.283185307179586;
// 0.01 degree in radians, compared with the scaled angle of the second and last-but-one points.
constexpr double kBorderNear = 1.7453292519943296e-4;

// Maps the unrolled mesh onto the cylinder. The unrolled position p gives the angle
// p[angleAxis] / 100, the radius p.z and the axial position p[axialAxis].
void MapOntoCylinder(CTriangleMesh& mesh, int angleAxis, int axialAxis)
{
    // Undoes the scaling of the readers: an unrolled angle coordinate of 157.08 is 1.5708 rad, so
    // with radius 20 the vertex lands at about (0, 20). The position is copied before it is
    // overwritten, because all three new coordinates depend on the old ones.
    const int nv = mesh.VertexCount();
    for (int i = 0; i < nv; ++i) {
        const CVec3 p = mesh.GetVertexPos(i);
        const double a = p[angleAxis] / 100.0;
        const double r = p.z;
        mesh.SetVertexPos(i, CVec3(SnapToGrid(r * std::cos(a), SCAN_LENGTH_GRID),
                                   SnapToGrid(r * std::sin(a), SCAN_LENGTH_GRID),
                                   SnapToGrid(p[axialAxis], SCAN_LENGTH_GRID)));
    }
}

// Removes every face with an edge whose squared length is 1e-16 or less.
void DeleteDegenerateFaces(CTriangleMesh& mesh)
{
    // Faces are only flagged inside the loop and deleted together afterwards, so the index f stays
    // valid throughout. Snapping to the grid can bring two corners of a small triangle onto the
    // same point, which is how such edges arise.
    bool any = false;
    const int nf = mesh.FaceCount();
    for (int f = 0; f < nf; ++f) {
        const CVec3 p0 = mesh.GetFaceVertexPos(f, 0);
        const CVec3 p1 = mesh.GetFaceVertexPos(f, 1);
        const CVec3 p2 = mesh.GetFaceVertexPos(f, 2);
        if (SquaredLength(p1 - p0) <= 1e-16 || SquaredLength(p2 - p1) <= 1e-16 || SquaredLength(p0 - p2) <= 1e-16) {
            mesh.ChangeFaceFlags(f, 1, 1);
            any = true;
        }
    }
    if (any) mesh.DeleteFlaggedFaces();
}

// The end of both readers: placement, triangulation in the unrolled plane along direction,
// border faces, mapping, degenerate faces, derived data. A scan that ends up beyond the
// coordinate limit (an unrolled angle is a hundred times the angle) is refused and left empty:
// 1 with the message shown.
int FinishCylinderMesh(CTriangleMesh& mesh, CScanFileReader& file, const T_SCANCOORDSYS& coordSys,
                       const CVec3& direction, bool unroll, int angleAxis, int axialAxis)
{
    SetMatrixFromScanAxes(mesh, coordSys);
    // The direction is set only for the triangulation and reset to zero right after it. The two
    // readers pass opposite directions because they exchange the angle and axial axes, which
    // mirrors the plane; the opposite sign evens this out, so the faces wind the same way on the
    // cylinder.
    mesh.SetDirection(direction);
    PlanarGeometry::Delauney2DTriangulate(mesh, direction, 0);   // ESC leaves the points alone
    mesh.SetDirection(CVec3(0.0, 0.0, 0.0));
    // Has to come before the mapping, while the mesh still lies in the unrolled plane.
    mesh.DeleteBorderFaces();
    if (!unroll) MapOntoCylinder(mesh, angleAxis, axialAxis);
    DeleteDegenerateFaces(mesh);
    // Tested on the final positions, so with UnRoll on it is the hundredfold angle that counts.
    // The file is already closed here; the reader object serves only for the check and its
    // message.
    if (file.CheckWithinLimit(mesh)) return 1;
    mesh.UpdateDerivedData();
    return 0;
}

} // namespace

// Each ring passes through a fixed sequence: read, close, snap, shift for backlash, thin, scale
// the angle, add as vertices. Errors only set failed and leave the loop, so the clean-up and the
// message sit in one place behind it.
int LoadCylScan(CTriangleMesh& mesh, const std::string& fileName)
{
    CScanFileReader file;
    if (file.Open(fileName)) return 1;
    const T_SCANHEADER& h = file.Header();
    const T_SCANCOORDSYS coordSys = file.CoordinateSystem();
    const T_IMPORTOPTIONS options = ImportOptions;
    const int type = h.ScanType;
    // An unrolled mesh stays open: its first and last points lie a full turn apart in the plane,
    // so no closing point is wanted there.
    const bool closeRing = type == SCAN_TYPE_CYL_CLOSED && !options.UnRoll;
    const int numProfiles = h.NumProfiles;
    const int pointsPerProfile = h.PointsPerProfile;

    // Room for one appended point per ring.
    std::vector<SECTION_POINT> buffer(static_cast<size_t>(pointsPerProfile) + 1);
    std::vector<DPOLARf3> polar(static_cast<size_t>(pointsPerProfile) + 1);
    SECTION_POINT* points = buffer.data();

    const double maxRadius = h.ScanMax[1];
    // Mean point spacing along the widest ring, from which the thinning limits are derived: radius
    // 50 with 3600 points gives about 0.087. A zero point count or unusable extents make the
    // quotient infinite or NaN, and the test below refuses the file.
    const double step = CYL_FULL_TURN * maxRadius / pointsPerProfile;
    if (!std::isfinite(step)) {
        file.FailExtents();
        return file.ReportError();
    }
    const KAPPA_PARAM limits = ScanThinningLimits(step);

    bool failed = false;
    {
        // The progress object lives only in this block, so it is gone before a message is shown or
        // the triangulation starts its own progress.
        CScanProgress progress("Loading CYL file...", numProfiles);
        for (int j = 0; j < numProfiles; ++j) {
            StepProgress(j);   // the reading does not stop on ESC
            T_SCANPROFILE profile;
            int n = 0;
            // A ring that is skipped further down is still read and checked, so damage in it also
            // fails the load.
            if (file.ReadProfile(j, profile, points, n)) {
                failed = true;
                break;
            }
            const double rawZ = profile.ProfilePosition;
            if (!IsUsableScanNumber(rawZ)) {
                failed = file.FailNotFinite(j) != 0;
                break;
            }

            // Close the ring: only a ring of two points or more has a first and a last point
            // to close between.
            if (closeRing && n >= 2) {
                // Example: a ring from 0 to 356 degrees leaves 4 degrees open and gains a point at
                // 360; one ending at 359 leaves 1 degree, so its last point is moved to 360 with
                // the first point's radius. The span is last minus first, which takes angles that
                // rise along the ring.
                const double a0 = points[0].x;
                const double a1 = points[n - 1].x;
                const double gap = (CYL_FULL_TURN - (a1 - a0)) / std::numbers::pi * 180.0;
                SECTION_POINT first = points[0];
                first.x = static_cast<float>(a0 + kTwoPi);
                if (gap >= 2.0) {
                    first.flag = 0;
                    // This is the one place where n can grow, and the extra element of both
                    // buffers exists for it.
                    points[n++] = first;
                } else {
                    points[n - 1] = first;
                }
            }
            // The count is taken after closing, so a ring of four points that gained a fifth is
            // kept.
            if ((options.DeleteEverySecondSection && (j & 1)) || n < 5) continue;

            const double z = SnapToGrid(rawZ, SCAN_LENGTH_GRID);
            for (int i = 0; i < n; ++i) {
                // Snapping precedes the backlash shift, so the shift itself is not rounded to the
                // angle grid.
                points[i].x = static_cast<float>(SnapToGrid(points[i].x, SCAN_ANGLE_GRID));
                points[i].y = static_cast<float>(SnapToGrid(points[i].y, SCAN_LENGTH_GRID));
            }

            double offset = 0.0;
            // Odd rings turn by +o and even ones by -o: a BacklashAngle of 0.1 degree moves
            // neighbouring rings 0.2 degree against each other. With every second ring dropped,
            // all remaining rings would turn the same way, so the correction is left out.
            if (options.Backlash && !options.DeleteEverySecondSection) {
                const double o = options.BacklashAngle / 180.0 * std::numbers::pi;
                offset = (j & 1) ? o : -o;
            }
            if (offset != 0.0)
                for (int i = 0; i < n; ++i) points[i].x = static_cast<float>(points[i].x + offset);

            if (options.ReducePoints) {
                for (int i = 0; i < n; ++i)
                    polar[i] = DPOLARf3{points[i].x, points[i].y, z, static_cast<unsigned char>(points[i].flag)};
                // Works in place on polar and returns the new count; only the first n entries are
                // copied back.
                n = ReducePolarSection(polar.data(), n, limits, 0);
                for (int i = 0; i < n; ++i) {
                    const DPOLARf3 p = polar[i];
                    points[i].x = static_cast<float>(p.V);
                    points[i].y = static_cast<float>(p.R);
                    points[i].flag = static_cast<std::int8_t>(p.flags);
                }
            }

            // Comes after the thinning, which takes the angle in radians. From here on x is the
            // unrolled coordinate.
            for (int i = 0; i < n; ++i) points[i].x = static_cast<float>(points[i].x * 100.0);

            const double x0 = points[0].x;
            const double xLast = points[n - 1].x;
            for (int i = 0; i < n; ++i) {
                const double x = points[i].x;
                // The order angle, axial position, radius must match the axes 0 and 1 handed to
                // FinishCylinderMesh.
                const int v = mesh.AddVertex(x, z, points[i].y);
                uint16_t code = 0;
                if (i == 0 || (i == 1 && x - x0 < kBorderNear))
                    code = 1;
                else if (i == n - 1 || (i == n - 2 && xLast - x < kBorderNear))
                    code = 2;
                mesh.SetVertexFlags(v, code);
            }
        }
    }
    // Asked only when nothing failed earlier, so the first error is the one reported.
    if (!failed && mesh.VertexCount() < 3) failed = file.FailTooFewPoints() != 0;
    if (failed) {
        // Drops the vertices of the rings added before the failure.
        mesh.MakeEmpty();
        return file.ReportError();
    }
    file.Close();

    // Unrolled: x = 100 angle, y = z, z = radius.
    return FinishCylinderMesh(mesh, file, coordSys, CVec3(0.0, 0.0, -1.0), options.UnRoll, 0, 1);
}

// Follows the same course as LoadCylScan, but the angle belongs to the whole profile and the
// points run along the axis. No line is closed.
int LoadZylScan(CTriangleMesh& mesh, const std::string& fileName)
{
    CScanFileReader file;
    if (file.Open(fileName)) return 1;
    const T_SCANHEADER& h = file.Header();
    const T_SCANCOORDSYS coordSys = file.CoordinateSystem();
    const T_IMPORTOPTIONS options = ImportOptions;
    const int numProfiles = h.NumProfiles;
    const int pointsPerProfile = h.PointsPerProfile;

    std::vector<SECTION_POINT> buffer(static_cast<size_t>(pointsPerProfile) + 1);
    std::vector<SECTION_POINT> work(static_cast<size_t>(pointsPerProfile) + 1);
    std::vector<SECTION_POINT> scratch(static_cast<size_t>(pointsPerProfile) + 1);
    SECTION_POINT* points = buffer.data();

    const double zMin = h.ScanMin[2], zMax = h.ScanMax[2];
    // Mean spacing along the axis: 4000 points from 0 to 200 give 0.05. It sets the thinning
    // limits and is also passed to the spike filter.
    const double step = (zMax - zMin) / pointsPerProfile;
    if (!std::isfinite(step)) {
        file.FailExtents();
        return file.ReportError();
    }
    const KAPPA_PARAM limits = ScanThinningLimits(step);

    bool failed = false;
    {
        CScanProgress progress("Loading ZYL file...", numProfiles);
        for (int j = 0; j < numProfiles; ++j) {
            StepProgress(j);   // the reading does not stop on ESC
            T_SCANPROFILE profile;
            int n = 0;
            if (file.ReadProfile(j, profile, points, n)) {
                failed = true;
                break;
            }
            const double rawAngle = profile.ProfileAngle;
            if (!IsUsableScanNumber(rawAngle)) {
                failed = file.FailNotFinite(j) != 0;
                break;
            }
            // The minimum of five is tested before near points and spikes are removed, so a line
            // may end up with fewer.
            if ((options.DeleteEverySecondSection && (j & 1)) || n < 5) continue;

            for (int i = 0; i < n; ++i) {
                points[i].x = static_cast<float>(SnapToGrid(points[i].x, SCAN_LENGTH_GRID));
                points[i].y = static_cast<float>(SnapToGrid(points[i].y, SCAN_LENGTH_GRID));
            }
            const double angle = SnapToGrid(rawAngle, SCAN_ANGLE_GRID);

            // Near points along the axis.
            int i = 0;
            // Of a run of points at one axial position the first is kept: i does not advance after
            // a removal, so 1, 1, 1, 1.005 becomes 1, 1.005. At the last pair the move covers zero
            // elements.
            while (i < n - 1) {
                if (std::fabs(static_cast<double>(points[i].y) - static_cast<double>(points[i + 1].y)) < 1e-8) {
                    std::memmove(points + i + 1, points + i + 2, sizeof(SECTION_POINT) * static_cast<size_t>(n - i - 2));
                    --n;
                } else {
                    ++i;
                }
            }

            // Spikes, in (axial position, radius); the flags of the file are replaced.
            for (int k = 0; k < n; ++k)
                work[k] = SECTION_POINT{points[k].y, points[k].x, static_cast<std::int8_t>(k == 0 ? 1 : 0)};
            std::int16_t count = static_cast<std::int16_t>(n);
            RemoveSpikes(work.data(), scratch.data(), &count, step);
            n = count;
            for (int k = 0; k < n; ++k)
                points[k] = SECTION_POINT{work[k].y, work[k].x, static_cast<std::int8_t>(k == 0 ? 1 : 0)};

            if (options.ReducePoints) {
                // The section filters take the axial position as abscissa and the radius as
                // ordinate, so x and y are exchanged on the way in and again on the way out.
                for (int k = 0; k < n; ++k) work[k] = SECTION_POINT{points[k].y, points[k].x, points[k].flag};
                n = ReduceSection2D(work.data(), n, limits);
                for (int k = 0; k < n; ++k) points[k] = SECTION_POINT{work[k].y, work[k].x, work[k].flag};
            }

            double offset = 0.0;
            // Here backlash is a distance along the axis, with opposite signs for odd and even
            // lines.
            if (options.Backlash && !options.DeleteEverySecondSection)
                offset = (j & 1) ? options.BacklashDistance : -options.BacklashDistance;

            for (int k = 0; k < n; ++k) {
                const int v = mesh.AddVertex(static_cast<double>(points[k].y) + offset, 100.0 * angle, points[k].x);
                // The flags come from the position in the line, whatever the filters left in the
                // points: 1 for the first, 2 for the last, and 1 when there is just one point.
                mesh.SetVertexFlags(v, k == 0 ? 1 : (k == n - 1 ? 2 : 0));
            }
        }
    }
    if (!failed && mesh.VertexCount() < 3) failed = file.FailTooFewPoints() != 0;
    if (failed) {
        mesh.MakeEmpty();
        return file.ReportError();
    }
    file.Close();

    // Unrolled: x = axial position, y = 100 angle, z = radius.
    return FinishCylinderMesh(mesh, file, coordSys, CVec3(0.0, 0.0, 1.0), options.UnRoll, 1, 0);
}
