// The mesh block of the project file: the raw header record, then the vertex positions (three
// doubles each, object coordinates), then the faces (three 32-bit corner indices each), all
// little-endian and without gaps. The loader checks the counts against the bytes that remain
// before it allocates anything, refuses numbers that are not finite and corner indices out of
// range, and on any failure leaves an empty mesh that is never drawn, picked or machined.

#include "TriMesh/CTriangleMesh.h"

#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/SafeFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

static_assert(std::endian::native == std::endian::little, "the mesh block is stored little-endian");

namespace {

constexpr int kBatch = 3000;   // records per read or write call

bool Finite(const double* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

} // namespace

int CTriangleMesh::SaveMesh(FILE* file)
{
    const int nv = VertexCount();
    const int nf = FaceCount();
    m_Parm.NumVertices = static_cast<uint32_t>(nv);
    m_Parm.NumFaces = static_cast<uint32_t>(nf);
    if (std::fwrite(&m_Parm, sizeof m_Parm, 1, file) != 1) return ErrorMessage("Can't write mesh header to file");

    double vbuf[3 * kBatch];
    StartProgress("Saving points...", nv);
    DispatchPendingMessages();
    int step = nv / 50 + 1;
    int n = 0;
    for (int i = 0; i < nv; ++i) {
        if (i % step == 0) StepProgress(i);
        const CVec3& p = m_Vertices.At(i).m_Pos;
        vbuf[3 * n] = p.x;
        vbuf[3 * n + 1] = p.y;
        vbuf[3 * n + 2] = p.z;
        if (++n == kBatch || i == nv - 1) {
            if (std::fwrite(vbuf, 3 * sizeof(double), static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
                EndProgress();
                return ErrorMessage("Can't write vertices to file");
            }
            n = 0;
        }
    }
    EndProgress();

    int32_t fbuf[3 * kBatch];
    StartProgress("Saving triangles...", nf);
    DispatchPendingMessages();
    step = nf / 50 + 1;
    n = 0;
    for (int f = 0; f < nf; ++f) {
        if (f % step == 0) StepProgress(f);
        const CFace3& face = m_Faces.At(f);
        fbuf[3 * n] = face.m_Corners[0];
        fbuf[3 * n + 1] = face.m_Corners[1];
        fbuf[3 * n + 2] = face.m_Corners[2];
        if (++n == kBatch || f == nf - 1) {
            if (std::fwrite(fbuf, 3 * sizeof(int32_t), static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
                EndProgress();
                return ErrorMessage("Can't write faces to file");
            }
            n = 0;
        }
    }
    EndProgress();
    DispatchPendingMessages();
    return 0;
}

int CTriangleMesh::LoadMesh(FILE* file)
{
    // Whatever happens below, a failure ends with an empty mesh and the message.
    auto fail = [this](bool progress) {
        if (progress) EndProgress();
        MakeEmpty();
    };

    try {
        MakeEmpty();

        MESHPARM parm;
        if (std::fread(&parm, sizeof parm, 1, file) != 1) {
            fail(false);
            return ErrorMessage("Cant read triangle mesh file header");
        }
        const uint32_t v32 = parm.NumVertices;
        const uint32_t f32 = parm.NumFaces;
        if (v32 == 0) {
            fail(false);
            return ErrorMessage("Vertices missing for mesh");
        }
        double numbers[16];
        bool finite = true;
        std::memcpy(numbers, &parm.Direction, sizeof parm.Direction);
        finite = finite && Finite(numbers, 3);
        std::memcpy(numbers, &parm.Matrix, sizeof parm.Matrix);
        finite = finite && Finite(numbers, 16);
        // A maintained cylinder box is recomputed from the vertices below, so only a box that is
        // kept as stored must hold finite numbers (the placed box is always recomputed).
        if (parm.CylBoxOn != 1) {
            std::memcpy(numbers, &parm.CylBoxMin, sizeof parm.CylBoxMin);
            finite = finite && Finite(numbers, 3);
            std::memcpy(numbers, &parm.CylBoxMax, sizeof parm.CylBoxMax);
            finite = finite && Finite(numbers, 3);
        }
        if (!finite) {
            fail(false);
            return ErrorMessage("Can't read file due to error in mesh header: a direction, placement or box value is not a finite number!");
        }
        // Placement entries beyond the coordinate limit would place the points out of range.
        std::memcpy(numbers, &parm.Matrix, sizeof parm.Matrix);
        if (!AreUsableCoordinates(numbers, 16)) {
            fail(false);
            return ErrorMessage("Can't read file due to error in mesh header: a placement value is out of range "
                                "(beyond %g)!", MAX_MESH_COORDINATE);
        }
        // Counts: within the index range, and no more records than the file still holds.
        const long long remaining = RemainingBytes(file);
        const unsigned long long needV = 24ull * v32;
        const unsigned long long needF = 12ull * f32;
        if (v32 > static_cast<uint32_t>(INT_MAX) || (remaining >= 0 && needV > static_cast<unsigned long long>(remaining))) {
            fail(false);
            return ErrorMessage("Can't read vertices");
        }
        if (f32 > static_cast<uint32_t>(INT_MAX) ||
            (remaining >= 0 && needV + needF > static_cast<unsigned long long>(remaining))) {
            fail(false);
            return ErrorMessage("Can't read faces");
        }
        const int nv = static_cast<int>(v32);
        const int nf = static_cast<int>(f32);

        m_Parm = parm;
        const double colourSum = static_cast<double>(m_Parm.Color[0]) + m_Parm.Color[1] + m_Parm.Color[2] + m_Parm.Color[3];
        if (!(colourSum >= 1.0)) SetColor(1.0f, 0.9095f, 0.7421f, 1.0f);

        // Vertices, read in batches and appended, so memory grows only with what was read.
        double vbuf[3 * kBatch];
        StartProgress("Loading points...", nv);
        DispatchPendingMessages();
        int step = nv / 50 + 1;
        for (int first = 0; first < nv; first += kBatch) {
            const int n = std::min(kBatch, nv - first);
            if (std::fread(vbuf, 3 * sizeof(double), static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
                fail(true);
                return ErrorMessage("Can't read vertices");
            }
            for (int k = 0; k < n; ++k) {
                const int i = first + k;
                if (i % step == 0) StepProgress(i);
                if (!AreUsableCoordinates(vbuf + 3 * k, 3)) {
                    fail(true);
                    return ErrorMessage("Can't read file due to error in point list: Point[%d] is not a finite number "
                                        "or out of range (beyond %g)!", i, MAX_MESH_COORDINATE);
                }
                m_Vertices.PushBack(CVertex(vbuf[3 * k], vbuf[3 * k + 1], vbuf[3 * k + 2]));
            }
        }
        EndProgress();

        // Faces, every corner checked against the vertex range.
        int32_t fbuf[3 * kBatch];
        StartProgress("Loading triangles...", nf);
        DispatchPendingMessages();
        step = nf / 50 + 1;
        for (int first = 0; first < nf; first += kBatch) {
            const int n = std::min(kBatch, nf - first);
            if (std::fread(fbuf, 3 * sizeof(int32_t), static_cast<size_t>(n), file) != static_cast<size_t>(n)) {
                fail(true);
                return ErrorMessage("Can't read faces");
            }
            for (int k = 0; k < n; ++k) {
                const int f = first + k;
                if (f % step == 0) StepProgress(f);
                for (int c = 0; c < 3; ++c) {
                    const int32_t idx = fbuf[3 * k + c];
                    if (idx < 0) {
                        fail(true);
                        return ErrorMessage("Can't read file due to error in Triangle list: Point index <0 for Triangle[%d][%d]=%d!", f, c, idx);
                    }
                    if (idx > nv - 1) {
                        fail(true);
                        return ErrorMessage("Can't read file due to error in Triangle list: Point index too big for Triangle[%d][%d]=%d!, max index is %d", f, c, idx, nv - 1);
                    }
                }
                // A face that names one vertex twice has no area and no sound place in the face
                // lists; like the mesh readers' collapsed triangles it is left out.
                const int32_t a = fbuf[3 * k], b = fbuf[3 * k + 1], c = fbuf[3 * k + 2];
                if (a == b || b == c || a == c) continue;
                m_Faces.PushBack(CFace3(a, b, c));
            }
        }
        EndProgress();
        DispatchPendingMessages();

        m_Parm.NumFaces = static_cast<uint32_t>(m_Faces.Size());
        m_FaceNormals.Resize(m_Faces.Size());
        UpdateTriangleList();
        UpdateDerivedData();
        return 0;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during loading Mesh");
    }
}
