// Wavefront OBJ reading and writing.
//
// The reader collects the file's vertices and triangles in two chunked arrays and puts them into
// the mesh only when the whole file has been read and checked, so a refused file never leaves a
// half-built mesh behind. Numbers are parsed from the line buffer in place (exact, C locale).

#include "scan/Objlib.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/DistrVector.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/SafeFile.h"
#include "scan/CTextFileReader.h"
#include "scan/CMeshTextWriter.h"

#include <array>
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
struct ObjContents {
    DistrVector<T_VERTEX> vertices;
    DistrVector<T_FACE> faces;
};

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
    int64_t n = 0;   // vertices read so far
    try {
        while (file.NextLine(line)) {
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
                    if (n >= kMaxCount)
                        return fail(ErrorMessage("OBJ file \"%s\" holds more points than a mesh can take.",
                                                 fileName.c_str()));
                    obj.vertices.PushBack(T_VERTEX{c[0], c[1], c[2]});
                    ++n;
                    continue;   // further numbers of the line (weight, colour) are skipped one by one
                }
                if (IsKeyword(tok, 'f')) {
                    long long count = 0;
                    std::string_view bad;
                    if (ReadObjFaceIndices(tokens.Rest(), indices, count, bad) == -3)
                        return fail(ErrorMessage("Can't read file due to error in Triangle list: \"%s\" in line %lld "
                                                 "is not a point index",
                                                 TokenForMessage(bad).c_str(), file.LineNumber()));
                    for (int64_t& m : indices) {
                        if (m > 0) {
                            if (m > n) {
                                return fail(ErrorMessage(
                                    "Can't read file due to error in Triangle list: Point index too big"));
                            }
                            m -= 1;
                        } else if (m < 0 && m >= -n) {
                            m += n;
                        } else {
                            return fail(ErrorMessage("Can't read file due to error in Triangle list: "
                                                     "Point index %lld in line %lld lies before the first point",
                                                     static_cast<long long>(m), file.LineNumber()));
                        }
                    }
                    if (count >= 3 && obj.faces.Size() + (count - 2) > kMaxCount)
                        return fail(ErrorMessage("OBJ file \"%s\" holds more triangles than a mesh can take.",
                                                 fileName.c_str()));
                    for (long long p = 0; p + 2 < count; ++p)
                        obj.faces.PushBack(T_FACE{{static_cast<int32_t>(indices[0]),
                                                   static_cast<int32_t>(indices[p + 1]),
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
    if (obj.vertices.Empty()) return ErrorMessage("No points in OBJ-file!");
    if (obj.faces.Empty()) return ErrorMessage("No triangles in OBJ-file!");
    return 0;
}

// Puts the contents into the mesh: 0 done; 1 when no triangle was kept (reported; the mesh is as
// it was).
int BuildMesh(const ObjContents& obj, CTriangleMesh* mesh)
{
    const MESHPARM saved = mesh->m_Parm;
    const int nv = obj.vertices.Size(), nf = obj.faces.Size();
    CLongProgress progress;
    progress.Start("Inserting data in Mesh...", static_cast<long long>(nv) + nf);
    mesh->ResetMatrix();
    mesh->SetDirection(CVec3(0.0, 0.0, -1.0));
    for (int i = 0; i < nv; ++i) {
        progress.At(i);
        const T_VERTEX& v = obj.vertices[i];
        mesh->AddVertex(v.x, v.y, v.z);
    }
    const int base = mesh->FaceCount();
    for (int j = 0; j < nf; ++j) {
        progress.At(static_cast<long long>(nv) + j);
        const T_FACE& f = obj.faces[j];
        if (!mesh->IsCollapsedTriangle(f.v[0], f.v[1], f.v[2])) mesh->AddFace(f.v[0], f.v[1], f.v[2]);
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

int SaveObjFile(const std::string& fileName, const CTriangleMesh* mesh)
{
    if (!mesh || fileName.empty()) return 1;
    CMeshTextWriter out;
    if (!out.Open(fileName)) return ErrorMessage("Can't create file \"%s\"", fileName.c_str());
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
