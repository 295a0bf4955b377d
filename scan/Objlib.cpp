// Wavefront OBJ reading and writing.
//
// The reader collects the file's vertices and triangles in segments (MeshSegments) and puts them
// into the mesh only when the whole file has been read and checked, so a refused file never
// leaves a half-built mesh behind. Numbers are parsed from the line buffer in place (exact, C
// locale).
//
// The lines ahead are parsed in parts on all cores (TextParts.h); a part is taken when none of
// its lines can fail whatever precedes it, and when its references lie within the vertices read
// before them, which the parts before it settle. The first part not taken, and whatever cannot
// be offered in parts, is read line by line, which gives every message with its line number.

#include "scan/Objlib.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/SafeFile.h"
#include "scan/CTextFileReader.h"
#include "scan/CMeshTextWriter.h"
#include "scan/MeshFromParts.h"
#include "scan/TextParts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

// Keywords whose whole line is skipped.
constexpr std::array<std::string_view, 33> kSkipKeywords = {
    "#",     "vt",    "vp",    "vn",   "cstype", "deg",      "bmat",     "step",   "p",
    "l",     "curv",  "curv2", "surf", "parm",   "trim",     "hole",     "scrv",   "sp",
    "end",   "con",   "g",     "s",    "mg",     "bevel",    "c_interp", "d_interp", "lod",
    "usemtl", "mtllib", "shadow_obj", "trace_obj", "ctech", "stech"};

bool IsSkipKeyword(std::string_view tok)
{
    if (tok[0] == '#') return true;   // a comment, also when the text follows without a blank
    for (std::string_view k : kSkipKeywords)
        if (SameKeyword(tok, k)) return true;
    return false;
}

inline bool IsKeyword(std::string_view tok, char lower)
{
    return tok.size() == 1 && (tok[0] | 0x20) == lower;
}

// The file's contents as read.
using ObjContents = MeshSegments;

// ---- Reading in parts ----

// One part as parsed on its own. Its vertex numbers are counted from the part's first vertex:
// a face corner given relative to the last vertex (a negative reference) is stored as its index
// within the part (possibly negative) and marked, to be moved by the vertices before the part.
struct ObjPart {
    std::vector<T_VERTEX> vertices;
    std::vector<T_FACE> faces;
    std::vector<uint8_t> relative;   // per face: bit c for corner c; empty when no corner is relative
    // The largest |m| - (vertices of the part before m's line) over the references m: the part's
    // references all lie within the vertices read when at least that many precede the part.
    int64_t need = std::numeric_limits<int64_t>::min();
    long long lines = 0;
    bool ok = false;   // parsed whole; false: an error (or a doubt) the line by line reading settles
};

struct ObjScratch {
    std::vector<T_VERTEX> vertices;
    std::vector<T_FACE> faces;
    std::vector<uint8_t> relative;   // as ObjPart::relative, kept once a face has a relative corner
    bool anyRelative = false;
    std::vector<int64_t> lineRefs;   // the references of an "f" line as written
};

// Adds the references of one "f" line as written (m > 0: vertex m - 1; m < 0: |m| back from the
// last vertex read) and its fan triangles, with the corners stored as ObjPart holds them.
inline void AddPartFace(const int64_t* refs, size_t count, ObjScratch& s, int64_t& need)
{
    const int64_t k = static_cast<int64_t>(s.vertices.size());
    for (size_t i = 0; i < count; ++i) {
        const int64_t m = refs[i];
        need = std::max(need, (m > 0 ? m : -m) - k);
    }
    auto stored = [k](int64_t m) { return static_cast<int32_t>(m > 0 ? m - 1 : m + k); };
    for (size_t p = 0; p + 2 < count; ++p) {
        const int64_t a = refs[0], b = refs[p + 1], c = refs[p + 2];
        s.faces.push_back(T_FACE{{stored(a), stored(b), stored(c)}});
        const uint8_t bits = static_cast<uint8_t>((a < 0) | (b < 0) << 1 | (c < 0) << 2);
        if (bits && !s.anyRelative) {
            s.relative.assign(s.faces.size() - 1, 0);
            s.anyRelative = true;
        }
        if (s.anyRelative) s.relative.push_back(bits);
    }
}

// The usual lines, "v x y z" with plain decimals and "f" with up to 32 references (each
// perhaps followed by "/..."), read straight from the characters; false when the line is of
// another form (nothing is added then, and ParsePartLine reads it the general way).
inline bool ParseSimplePartLine(const char* p, const char* e, ObjScratch& s, int64_t& need)
{
    while (p < e && IsTokenBlank(*p)) ++p;
    if (e - p < 2 || !IsTokenBlank(p[1])) return false;
    const char key = static_cast<char>(*p | 0x20);
    p += 2;
    if (key == 'v') {
        double c[3];
        for (int i = 0; i < 3; ++i) {
            while (p < e && IsTokenBlank(*p)) ++p;
            const char* t = p;
            while (p < e && !IsTokenBlank(*p)) ++p;
            if (p == t || !textread_detail::PlainDecimal(t, p, false, c[i])) return false;
        }
        while (p < e && IsTokenBlank(*p)) ++p;
        if (p != e) return false;
        s.vertices.push_back(T_VERTEX{c[0], c[1], c[2]});
        return true;
    }
    if (key != 'f') return false;
    int64_t refs[32];
    size_t count = 0;
    for (;;) {
        while (p < e && IsTokenBlank(*p)) ++p;
        if (p == e) break;
        const bool negative = *p == '-';
        if (negative) ++p;
        const char* d0 = p;
        int64_t m = 0;
        while (p < e && static_cast<unsigned>(*p - '0') <= 9 && p - d0 < 11) m = m * 10 + (*p++ - '0');
        if (p == d0 || p - d0 > 10) return false;   // none, or more digits than a reference has
        if (p < e && *p == '/') {
            while (p < e && !IsTokenBlank(*p)) ++p;
        } else if (p < e && !IsTokenBlank(*p)) {
            return false;
        }
        if (negative) m = -m;
        if (m == 0 || m > kMaxCount || m < -kMaxCount || count == 32) return false;
        refs[count++] = m;
    }
    AddPartFace(refs, count, s, need);
    return true;
}

// One line into the scratch; false when the line holds anything but vertices and faces whose
// reading cannot fail, whatever precedes the part.
bool ParsePartLine(std::string_view line, ObjScratch& s, int64_t& need)
{
    if (ParseSimplePartLine(line.data(), line.data() + line.size(), s, need)) return true;
    CLineTokens tokens(line);
    std::string_view tok;
    while (tokens.Next(tok)) {
        if (IsKeyword(tok, 'v')) {
            double c[3];
            for (int i = 0; i < 3; ++i)
                if (!tokens.Next(tok) || ParseCoordinate(tok, c[i]) != NumberResult::Ok || !IsUsableCoordinate(c[i]))
                    return false;
            s.vertices.push_back(T_VERTEX{c[0], c[1], c[2]});
            continue;
        }
        if (IsKeyword(tok, 'f')) {
            s.lineRefs.clear();
            CLineTokens rest(tokens.Rest());
            while (rest.Next(tok)) {
                if (tok[0] == '#') break;
                const size_t slash = tok.find('/');
                int64_t m;
                if (!ParseInteger(slash == std::string_view::npos ? tok : tok.substr(0, slash), m)) return false;
                if (m == 0 || m > kMaxCount || m < -kMaxCount) return false;
                s.lineRefs.push_back(m);
            }
            AddPartFace(s.lineRefs.data(), s.lineRefs.size(), s, need);
            break;
        }
        if (IsSkipKeyword(tok)) break;
    }
    return true;
}

void ParsePart(std::string_view text, ObjPart& part, ObjScratch& s)
{
    s.vertices.clear();
    s.faces.clear();
    s.relative.clear();
    s.anyRelative = false;
    part.ok = false;
    try {
        const char* p = text.data();
        const char* e = p + text.size();
        while (p < e) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
            const char* end = nl ? nl : e;
            ++part.lines;
            if (!ParsePartLine(std::string_view(p, static_cast<size_t>(end - p)), s, part.need)) return;
            p = nl ? nl + 1 : e;
        }
        part.vertices.assign(s.vertices.begin(), s.vertices.end());
        part.faces.assign(s.faces.begin(), s.faces.end());
        part.relative.assign(s.relative.begin(), s.relative.end());
        part.ok = true;
    } catch (const std::bad_alloc&) {
        part.ok = false;   // the line by line reading meets the shortage itself
    }
}

// Parses text (whole lines) in parts and adds to obj the parts from the first one on that the
// line by line reading would read without an error. Returns the bytes taken; lines gets their
// lines, refusedEnd the end of the first part not taken (0: all were taken).
size_t ReadParts(std::string_view text, ObjContents& obj, std::vector<ObjScratch>& scratch, long long& lines,
                 size_t& refusedEnd, bool& refusedFirst)
{
    const std::vector<size_t> ends = CutAtLineEnds(text, TextPartBytes());
    const int n = static_cast<int>(ends.size());
    std::vector<ObjPart> parts(static_cast<size_t>(n));
    if (scratch.size() < static_cast<size_t>(EachPartWorkers(n))) scratch.resize(static_cast<size_t>(EachPartWorkers(n)));
    RunEachPart(n, [&](int p, int worker) {
        const size_t b = p ? ends[static_cast<size_t>(p) - 1] : 0;
        ParsePart(text.substr(b, ends[static_cast<size_t>(p)] - b), parts[static_cast<size_t>(p)],
                  scratch[static_cast<size_t>(worker)]);
    });

    // In file order: a part is taken when its references lie within the vertices before them and
    // the counts stay within a mesh's reach; the first other part ends the taking.
    std::vector<int64_t> base(static_cast<size_t>(n));
    int64_t nv = obj.vertexCount, nf = obj.faceCount;
    int taken = 0;
    lines = 0;
    for (; taken < n; ++taken) {
        const ObjPart& part = parts[static_cast<size_t>(taken)];
        if (!part.ok || part.need > nv || nv + static_cast<int64_t>(part.vertices.size()) > kMaxCount ||
            nf + static_cast<int64_t>(part.faces.size()) > kMaxCount)
            break;
        base[static_cast<size_t>(taken)] = nv;
        nv += static_cast<int64_t>(part.vertices.size());
        nf += static_cast<int64_t>(part.faces.size());
        lines += part.lines;
    }
    refusedEnd = taken < n ? ends[static_cast<size_t>(taken)] : 0;
    refusedFirst = taken == 0;
    if (taken == 0) return 0;
    RunEachPart(taken, [&](int p, int) {
        ObjPart& part = parts[static_cast<size_t>(p)];
        if (part.relative.empty()) return;
        const int32_t b = static_cast<int32_t>(base[static_cast<size_t>(p)]);
        for (size_t j = 0; j < part.faces.size(); ++j)
            for (int c = 0; c < 3; ++c)
                if (part.relative[j] >> c & 1) part.faces[j].v[c] += b;
    });
    obj.segments.reserve(obj.segments.size() + static_cast<size_t>(taken));
    for (int p = 0; p < taken; ++p) {
        ObjPart& part = parts[static_cast<size_t>(p)];
        obj.Append(std::move(part.vertices), std::move(part.faces));
    }
    return ends[static_cast<size_t>(taken) - 1];
}

// Reads and checks the whole file. 0 read; 1 failed and reported.
int ReadContents(const std::string& fileName, ObjContents& obj)
{
    CTextFileReader file;
    if (!file.Open(fileName)) return file.ReportOpenFailure(fileName);
    CLongProgress progress;
    progress.Start("Loading OBJ file...", file.Size());
    auto fail = [&](int) {
        file.Close();
        return EndProgress();
    };

    std::vector<int64_t> indices;
    std::string_view line, tok;
    CPartWindow window;
    std::vector<ObjScratch> scratch;   // per worker, kept from window to window
    try {
        for (;;) {
            // The lines ahead in parts, as far as they read without an error.
            if (const size_t want = window.Want(file.Position())) {
                const long long at = file.Position();
                const std::string_view text = file.BufferedLines(want);
                long long lines = 0;
                size_t refusedEnd = 0;
                bool refusedFirst = false;
                const size_t taken = text.empty() ? 0 : ReadParts(text, obj, scratch, lines, refusedEnd, refusedFirst);
                file.SkipLines(taken, lines);
                window.After(at, text.size(), taken, refusedEnd, refusedFirst);
                if (taken > 0) obj.GrowAhead();
                progress.At(file.Position());
                if (taken > 0 && refusedEnd == 0) continue;
            }
            if (!file.NextLine(line)) break;
            progress.At(file.Position());
            CLineTokens tokens(line);
            while (tokens.Next(tok)) {
                if (IsKeyword(tok, 'v')) {
                    double c[3];
                    for (int i = 0; i < 3; ++i) {
                        const NumberResult r = tokens.Next(tok) ? ParseCoordinate(tok, c[i]) : NumberResult::NotANumber;
                        if (r == NumberResult::NotFinite || (r == NumberResult::Ok && !IsUsableCoordinate(c[i])))
                            return fail(ErrorMessage("Can't read file due to error in Vertex list: line %lld of \"%s\" "
                                                     "has a coordinate that is not a finite number or out of range "
                                                     "(beyond %g)",
                                                     file.LineNumber(), fileName.c_str(), MAX_MESH_COORDINATE));
                        if (r != NumberResult::Ok)
                            return fail(ErrorMessage("Can't read file due to error in Vertex list: line %lld of \"%s\" "
                                                     "does not hold three numbers after \"v\"",
                                                     file.LineNumber(), fileName.c_str()));
                    }
                    if (obj.vertexCount >= kMaxCount)
                        return fail(ErrorMessage("OBJ file \"%s\" holds more points than a mesh can take.",
                                                 fileName.c_str()));
                    obj.PushVertex(T_VERTEX{c[0], c[1], c[2]});
                    continue;   // further numbers of the line (weight, colour) are skipped one by one
                }
                if (IsKeyword(tok, 'f')) {
                    const int64_t nn = obj.vertexCount;
                    long long count = 0;
                    std::string_view bad;
                    if (ReadObjFaceIndices(tokens.Rest(), indices, count, bad) == -3)
                        return fail(ErrorMessage("Can't read file due to error in Triangle list: \"%s\" in line %lld "
                                                 "is not a point index",
                                                 TokenForMessage(bad).c_str(), file.LineNumber()));
                    for (int64_t& m : indices) {
                        if (m > 0) {
                            if (m > nn) {
                                return fail(ErrorMessage(
                                    "Can't read file due to error in Triangle list: Point index too big"));
                            }
                            m -= 1;
                        } else if (m < 0 && m >= -nn) {
                            m += nn;
                        } else {
                            return fail(ErrorMessage("Can't read file due to error in Triangle list: "
                                                     "Point index %lld in line %lld lies before the first point",
                                                     static_cast<long long>(m), file.LineNumber()));
                        }
                    }
                    if (count >= 3 && obj.faceCount + (count - 2) > kMaxCount)
                        return fail(ErrorMessage("OBJ file \"%s\" holds more triangles than a mesh can take.",
                                                 fileName.c_str()));
                    for (long long p = 0; p + 2 < count; ++p)
                        obj.PushFace(T_FACE{{static_cast<int32_t>(indices[0]), static_cast<int32_t>(indices[p + 1]),
                                             static_cast<int32_t>(indices[p + 2])}});
                    break;
                }
                if (IsSkipKeyword(tok)) break;
                // Any other token is skipped on its own.
            }
        }
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during reading OBJ file");
    }
    if (file.Failed()) return fail(ErrorMessage("Can't read from file \"%s\"", fileName.c_str()));
    file.Close();
    EndProgress();
    if (obj.vertexCount == 0) return ErrorMessage("No points in OBJ-file!");
    if (obj.faceCount == 0) return ErrorMessage("No triangles in OBJ-file!");
    return 0;
}

// Puts the contents into the mesh: 0 done; 1 when no triangle was kept (reported; the mesh is as
// it was). The vertices in file order, then the triangles except the collapsed ones, written
// side by side into arrays made at their final size.
int BuildMesh(ObjContents& obj, CTriangleMesh* mesh)
{
    const MESHPARM saved = mesh->m_Parm;
    const int nv = static_cast<int>(obj.vertexCount), nf = static_cast<int>(obj.faceCount);
    CLongProgress progress;
    progress.Start("Inserting data in Mesh...", static_cast<long long>(nv) + nf);
    mesh->ResetMatrix();
    mesh->SetDirection(CVec3(0.0, 0.0, -1.0));
    const int base = mesh->FaceCount();
    try {
        PutIntoMeshSkippingCollapsed(obj, mesh, progress);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during building Mesh");
    }
    EndProgress();
    DispatchPendingMessages();
    if (mesh->FaceCount() == base) {
        mesh->MakeEmpty();
        mesh->m_Parm = saved;
        return ErrorMessage("No triangles in OBJ-file!");
    }
    return 0;
}

int Read(const std::string& fileName, CTriangleMesh* mesh, bool finish)
{
    if (!mesh || fileName.empty()) return 1;
    ObjContents obj;
    if (ReadContents(fileName, obj) != 0) return 1;
    if (BuildMesh(obj, mesh) != 0) return 1;
    if (finish) {
        mesh->UpdateTriangleList();
        mesh->DeleteUnusedVertices();
        mesh->SetStateFlag(0);
        mesh->UpdateDerivedData();
    }
    return 0;
}

} // namespace

long long ReadObjFaceIndices(std::string_view rest, std::vector<int64_t>& indices, long long& count,
                             std::string_view& bad)
{
    indices.clear();
    bad = {};
    CLineTokens tokens(rest);
    std::string_view tok;
    while (tokens.Next(tok)) {
        if (tok[0] == '#') break;
        const size_t slash = tok.find('/');
        const std::string_view number = slash == std::string_view::npos ? tok : tok.substr(0, slash);
        int64_t m;
        if (!ParseInteger(number, m)) {
            bad = tok;
            count = static_cast<long long>(indices.size());
            return -3;
        }
        indices.push_back(m);
    }
    count = static_cast<long long>(indices.size());
    return count - 2;
}

int LoadObjFile(const std::string& fileName, CTriangleMesh* mesh)
{
    return Read(fileName, mesh, true);
}

int ReadObjVerticesAndFaces(const std::string& fileName, CTriangleMesh* mesh)
{
    return Read(fileName, mesh, false);
}

// True when the reader keeps the face as the writer writes it: no two of its corners, as read
// back from the six decimals, within 1e-8 of each other (the test of IsCollapsedTriangle).
bool ObjFaceKeptAsWritten(const CTriangleMesh& mesh, int face)
{
    CVec3 c[3];
    CMeshTextWriter::Fixed6Corners(mesh, face, c);
    return !((c[0] - c[1]).Length() <= 1e-8 || (c[1] - c[2]).Length() <= 1e-8 || (c[2] - c[0]).Length() <= 1e-8);
}

bool ObjCoordinatesFitAsWritten(const CTriangleMesh& mesh)
{
    return CMeshTextWriter::Fixed6VerticesWithinLimit(mesh);
}

int SaveObjFile(const std::string& fileName, const CTriangleMesh* mesh)
{
    if (!mesh || fileName.empty()) return 1;
    CMeshTextWriter out;
    if (!out.Open(fileName)) return CreateFailedError(fileName, out.OpenResult());
    const int nv = mesh->VertexCount(), nf = mesh->FaceCount();
    out.Text("# OBJ-file by KivoLathe\n\n#   Vertices: ");
    out.Integer(nv);
    out.Text("\n#      Faces: ");
    out.Integer(nf);
    out.Text("\n\n# Vertex list:\n");

    CLongProgress progress;
    progress.Start("Writing OBJ file...", static_cast<long long>(nv) + nf);
    for (int i = 0; i < nv && out.Ok(); ++i) {
        progress.At(i);
        const CVec3 p = mesh->TransformPoint(mesh->GetVertexPos(i));
        out.Text("v ");
        out.Fixed6(p.x);
        out.Char(' ');
        out.Fixed6(p.y);
        out.Char(' ');
        out.Fixed6(p.z);
        out.Char('\n');
    }
    out.Text("\n# Face list:\n");
    for (int j = 0; j < nf && out.Ok(); ++j) {
        progress.At(static_cast<long long>(nv) + j);
        const CFace3* f = mesh->GetFace(j);
        out.Text("f ");
        out.Integer(static_cast<long long>(f->m_Corners[0]) + 1);
        out.Char(' ');
        out.Integer(static_cast<long long>(f->m_Corners[1]) + 1);
        out.Char(' ');
        out.Integer(static_cast<long long>(f->m_Corners[2]) + 1);
        out.Char('\n');
    }
    out.Text("\n# End of file\n");
    EndProgress();
    if (!out.Commit()) return ErrorMessage("Error writing file \"%s\"", fileName.c_str());
    return 0;
}
