// PLY reading and writing (ASCII form).
//
// The reader takes the header's elements with their counts and properties, checks the counts
// against the bytes that follow the header, then reads the records of the elements in header
// order into segments (MeshSegments). The mesh is built from them only when the vertices and
// faces have been read whole, so a refused file never leaves a half-built mesh behind.
//
// At a record start at a line start the records of the vertices or faces are read in parts on
// all cores (TextParts.h), as far as every record line of them is one whole record that reads
// without an error; the rest is read record by record, which gives every message.

#include "scan/Plylib.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "scan/CMeshTextWriter.h"
#include "scan/CTextFileReader.h"
#include "scan/MeshFromParts.h"
#include "scan/Objlib.h"
#include "scan/TextParts.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

struct PlyProperty {
    bool list = false;
    std::string name;
};

struct PlyElement {
    std::string name;
    int64_t count = 0;
    std::vector<PlyProperty> properties;
};

struct PlyContents {
    int64_t vertexCount = 0;   // as the header gives it
    MeshSegments data;
};

// Lines of the body that begin with one of these words are skipped wherever they stand.
bool IsBodyKeyword(std::string_view tok)
{
    // Records begin with numbers; the keywords with "c", "p", "f" or "e".
    const char c = static_cast<char>(tok[0] | 0x20);
    if (c != 'c' && c != 'p' && c != 'f' && c != 'e') return false;
    return SameKeyword(tok, "comment") || SameKeyword(tok, "property") || SameKeyword(tok, "ply") ||
           SameKeyword(tok, "format") || SameKeyword(tok, "element");
}

// Where x, y and z stand in a vertex record: the properties of those names, else the first three
// tokens (slot -1). Returns the number of tokens a record must hold.
size_t VertexSlots(const PlyElement& e, int slot[3])
{
    static const char* const names[3] = {"x", "y", "z"};
    slot[0] = slot[1] = slot[2] = -1;
    for (size_t i = 0; i < e.properties.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (slot[c] < 0 && !e.properties[i].list && SameKeyword(e.properties[i].name, names[c]))
                slot[c] = static_cast<int>(i);
    if (slot[0] < 0 || slot[1] < 0 || slot[2] < 0) {
        slot[0] = slot[1] = slot[2] = -1;
        return 3;
    }
    return static_cast<size_t>(std::max({slot[0], slot[1], slot[2]})) + 1;
}

size_t VertexTokens(const PlyElement& e)
{
    int slot[3];
    return VertexSlots(e, slot);
}

// The body as a stream of tokens across lines.
class CBodyTokens {
public:
    CBodyTokens(CTextFileReader& file, CLongProgress& progress) : m_File(file), m_Progress(progress) {}

    // The next token, on this line or a later one; false at the end of the file.
    bool Next(std::string_view& tok)
    {
        for (;;) {
            if (m_HaveLine && m_Line.Next(tok)) return true;
            std::string_view line;
            if (!m_File.NextLine(line)) {
                m_HaveLine = false;
                return false;
            }
            m_Progress.At(m_File.Position());
            m_Line = CLineTokens(line);
            m_HaveLine = true;
        }
    }
    // The next token of the current line; false when the line holds no more.
    bool NextOnLine(std::string_view& tok) { return m_HaveLine && m_Line.Next(tok); }
    void SkipLine() { m_HaveLine = false; }
    // True when the current line holds no more tokens: the next token is on a later line.
    bool AtLineStart() { return !m_HaveLine || m_Line.AtEnd(); }
    // The first token of the next record: keyword lines are skipped.
    bool RecordStart(std::string_view& tok)
    {
        while (Next(tok)) {
            if (!IsBodyKeyword(tok)) return true;
            SkipLine();
        }
        return false;
    }
    long long LineNumber() const { return m_File.LineNumber(); }

private:
    CTextFileReader& m_File;
    CLongProgress& m_Progress;
    CLineTokens m_Line;
    bool m_HaveLine = false;
};

class CPlyReader {
public:
    CPlyReader(const std::string& fileName, PlyContents& out) : m_Name(fileName), m_Out(out) {}
    // 0 read; 1 failed and reported.
    int Read();

private:
    int ReadHeader(bool& complete);
    int ReadVertices(const PlyElement& e, CBodyTokens& body);
    int ReadFaces(const PlyElement& e, CBodyTokens& body);
    int SkipElement(const PlyElement& e, CBodyTokens& body);
    template <class Record>
    int64_t ReadRecordsInParts(int64_t left, CBodyTokens& body, Record record);
    int Truncated() { return ErrorMessage("PLY file \"%s\" ends before its last vertex or face.", m_Name.c_str()); }
    int NotAnIndex(std::string_view tok, long long line)
    {
        return ErrorMessage("Can't read file due to error in Triangle list: \"%s\" in line %lld is not a number",
                            TokenForMessage(tok).c_str(), line);
    }

    const std::string& m_Name;
    PlyContents& m_Out;
    CTextFileReader m_File;
    std::vector<PlyElement> m_Elements;
    CLongProgress m_Progress;
    CPartWindow m_Window;
};

// ---- Reading records in parts ----
//
// At a record start at a line start, the lines ahead are cut into parts. A part is first
// counted: its record lines (those with a token whose first token is not a body keyword). Taking
// every record line for one record gives each part its first record, and the parts are parsed
// side by side up to the last record of the element. A part is taken when every record line of
// it was exactly one record that reads without an error, and the parts before were taken.

struct PlyScratch {
    std::vector<T_VERTEX> vertices;
    std::vector<T_FACE> faces;
    std::vector<int64_t> indices;
};

struct PlyPart {
    std::vector<T_VERTEX> vertices;
    std::vector<T_FACE> faces;
    size_t bytes = 0;        // taken from the part's start
    long long lines = 0;     // in those bytes
    int64_t records = 0;
    bool ok = false;
};

// The next line of [p, e) and where the one after it starts.
inline std::string_view NextTextLine(const char*& p, const char* e)
{
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
    const char* end = nl ? nl : e;
    const std::string_view line(p, static_cast<size_t>(end - p));
    p = nl ? nl + 1 : e;
    return line;
}

int64_t CountRecordLines(std::string_view text)
{
    int64_t n = 0;
    const char* p = text.data();
    const char* e = p + text.size();
    while (p < e) {
        CLineTokens tokens(NextTextLine(p, e));
        std::string_view tok;
        if (tokens.Next(tok) && !IsBodyKeyword(tok)) ++n;
    }
    return n;
}

// Parses up to budget record lines of text with record(tokens, first token, scratch): false
// when a record does not read as one line without an error.
template <class Record>
void ParsePlyPart(std::string_view text, int64_t budget, PlyPart& part, PlyScratch& s, const Record& record)
{
    s.vertices.clear();
    s.faces.clear();
    part.ok = false;
    try {
        const char* p = text.data();
        const char* e = p + text.size();
        while (p < e && part.records < budget) {
            CLineTokens tokens(NextTextLine(p, e));
            ++part.lines;
            std::string_view tok;
            if (!tokens.Next(tok) || IsBodyKeyword(tok)) continue;
            if (!record(tokens, tok, s)) return;
            ++part.records;
        }
        part.bytes = static_cast<size_t>(p - text.data());
        part.vertices.assign(s.vertices.begin(), s.vertices.end());
        part.faces.assign(s.faces.begin(), s.faces.end());
        part.ok = true;
    } catch (const std::bad_alloc&) {
        part.ok = false;   // the record by record reading meets the shortage itself
    }
}

// Reads up to `left` records of the current element in parts from the lines ahead; the body
// must stand at a record start at a line start. Returns the records taken (0 when the lines
// are read record by record from here).
template <class Record>
int64_t CPlyReader::ReadRecordsInParts(int64_t left, CBodyTokens& body, Record record)
{
    const long long at = m_File.Position();
    const size_t want = m_Window.Want(at);
    if (want == 0 || left <= 0) return 0;
    const std::string_view text = m_File.BufferedLines(want);
    if (text.empty()) {
        m_Window.After(at, 0, 0, 0, false);
        return 0;
    }
    const std::vector<size_t> ends = CutAtLineEnds(text, TextPartBytes());
    auto partText = [&](int p) {
        const size_t b = p ? ends[static_cast<size_t>(p) - 1] : 0;
        return text.substr(b, ends[static_cast<size_t>(p)] - b);
    };
    const int n = static_cast<int>(ends.size());
    std::vector<int64_t> count(static_cast<size_t>(n));
    RunEachPart(n, [&](int p, int) { count[static_cast<size_t>(p)] = CountRecordLines(partText(p)); });
    // The parts up to the element's last record, and the first record of each.
    std::vector<int64_t> first;
    int64_t records = 0;
    for (int p = 0; p < n && records < left; ++p) {
        first.push_back(records);
        records += count[static_cast<size_t>(p)];
    }
    const int used = static_cast<int>(first.size());
    std::vector<PlyPart> parts(static_cast<size_t>(used));
    {
        std::vector<PlyScratch> scratch(static_cast<size_t>(EachPartWorkers(used)));
        RunEachPart(used, [&](int p, int worker) {
            ParsePlyPart(partText(p), left - first[static_cast<size_t>(p)], parts[static_cast<size_t>(p)],
                         scratch[static_cast<size_t>(worker)], record);
        });
    }
    int taken = 0;
    size_t bytes = 0;
    long long lines = 0;
    int64_t got = 0, faces = m_Out.data.faceCount;
    for (; taken < used; ++taken) {
        PlyPart& part = parts[static_cast<size_t>(taken)];
        faces += static_cast<int64_t>(part.faces.size());
        if (!part.ok || faces > kMaxCount) break;
        bytes = (taken ? ends[static_cast<size_t>(taken) - 1] : 0) + part.bytes;
        lines += part.lines;
        got += part.records;
        m_Out.data.Append(std::move(part.vertices), std::move(part.faces));
    }
    // Refused: the first part not taken; when every part needed was taken, the rest of the
    // window is for the next element.
    const size_t refusedEnd = taken < used ? ends[static_cast<size_t>(taken)] : 0;
    m_File.SkipLines(bytes, lines);
    body.SkipLine();
    m_Window.After(at, text.size(), bytes, refusedEnd, taken == 0 && refusedEnd != 0);
    m_Progress.At(m_File.Position());
    if (got > 0) m_Out.data.GrowAhead();
    return got;
}

int CPlyReader::ReadHeader(bool& complete)
{
    complete = false;
    std::string_view line, tok;
    while (m_File.NextLine(line)) {
        CLineTokens tokens(line);
        if (!tokens.Next(tok)) continue;
        if (SameKeyword(tok, "end_header")) {
            complete = true;
            return 0;
        }
        if (SameKeyword(tok, "format")) {
            tokens.Next(tok);
            if (!SameKeyword(tok, "ascii"))
                return ErrorMessage("Only ASCII version of PLY-format is currently supported, sorry");
        } else if (SameKeyword(tok, "element")) {
            PlyElement e;
            if (tokens.Next(tok)) e.name.assign(tok);
            // A missing count counts as 0; anything else must be a count of records.
            if (tokens.Next(tok) && (!ParseInteger(tok, e.count) || e.count < 0))
                return ErrorMessage("PLY file \"%s\": element \"%s\" has an invalid count \"%s\".", m_Name.c_str(),
                                    TokenForMessage(e.name).c_str(), TokenForMessage(tok).c_str());
            m_Elements.push_back(std::move(e));
        } else if (SameKeyword(tok, "property")) {
            if (m_Elements.empty()) continue;
            PlyProperty p;
            std::string_view type;
            tokens.Next(type);
            if (SameKeyword(type, "list")) {
                p.list = true;
                tokens.Next(tok);   // count type
                tokens.Next(tok);   // index type
            }
            if (tokens.Next(tok)) p.name.assign(tok);
            m_Elements.back().properties.push_back(std::move(p));
        }
        // "ply", "comment", "obj_info" and anything else: the line is skipped.
    }
    if (m_File.Failed()) return ErrorMessage("Can't read from file \"%s\"", m_Name.c_str());
    return 0;
}

int CPlyReader::Read()
{
    if (!m_File.Open(m_Name)) return m_File.ReportOpenFailure(m_Name);
    CLongProgress& progress = m_Progress;
    progress.Start("Loading PLY file...", m_File.Size());
    bool complete = false;
    if (ReadHeader(complete) != 0) return EndProgress();

    const PlyElement* vertex = nullptr;
    const PlyElement* face = nullptr;
    for (const PlyElement& e : m_Elements) {
        if (!vertex && SameKeyword(e.name, "vertex")) vertex = &e;
        if (!face && SameKeyword(e.name, "face")) face = &e;
    }
    const int64_t nv = vertex ? vertex->count : 0;
    const int64_t nf = face ? face->count : 0;
    if (nv == 0) {
        EndProgress();
        return ErrorMessage("No points in PLY-file!");
    }
    if (nf == 0) {
        EndProgress();
        return ErrorMessage("No triangles in PLY-file!");
    }
    if (!complete) {
        EndProgress();
        return Truncated();
    }
    // Every record takes at least one character and one separator per token; the records of the
    // elements up to the vertices and faces must fit in what follows the header.
    {
        const unsigned __int128 remaining = static_cast<unsigned __int128>(m_File.Size() - m_File.Position());
        unsigned __int128 need = 0;
        int found = 0;
        for (const PlyElement& e : m_Elements) {
            unsigned __int128 tokens = e.properties.size();
            if (&e == vertex) tokens = VertexTokens(e);
            if (tokens == 0) tokens = 1;
            need += static_cast<unsigned __int128>(e.count) * 2 * tokens;
            if (&e == vertex || &e == face) ++found;
            if (found == 2) break;
        }
        if (need > remaining + 1) {
            EndProgress();
            return Truncated();
        }
    }
    if (nv > kMaxCount || nf > kMaxCount) {
        EndProgress();
        return ErrorMessage("PLY file \"%s\" holds more points or faces than a mesh can take.", m_Name.c_str());
    }
    m_Out.vertexCount = nv;

    CBodyTokens body(m_File, progress);
    int result = 0;
    try {
        int found = 0;
        for (const PlyElement& e : m_Elements) {
            if (&e == vertex) result = ReadVertices(e, body), ++found;
            else if (&e == face) result = ReadFaces(e, body), ++found;
            else result = SkipElement(e, body);
            if (result != 0 || found == 2) break;   // elements after the vertices and faces are not read
        }
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during reading PLY file");
    }
    if (result == 0 && m_File.Failed()) result = ErrorMessage("Can't read from file \"%s\"", m_Name.c_str());
    m_File.Close();
    EndProgress();
    return result;
}

int CPlyReader::ReadVertices(const PlyElement& e, CBodyTokens& body)
{
    // Where x, y and z stand: the properties of those names, else the first three tokens.
    int slot[3];
    const size_t last = VertexSlots(e, slot) - 1;
    const bool named = slot[0] >= 0;
    // x, y and z are the first three tokens (the usual layout): the quick way may be taken.
    const bool firstThree = !named || (slot[0] == 0 && slot[1] == 1 && slot[2] == 2);

    // One record from its line alone, as below.
    auto record = [&](CLineTokens& line, std::string_view tok, PlyScratch& s) {
        if (firstThree) {
            // Three plain decimals first: read straight from the characters.
            const char* p = tok.data();
            const char* end = line.Rest().data() + line.Rest().size();
            double q[3];
            int k = 0;
            for (; k < 3; ++k) {
                while (p < end && IsTokenBlank(*p)) ++p;
                const char* t = p;
                while (p < end && !IsTokenBlank(*p)) ++p;
                if (p == t || !textread_detail::PlainDecimal(t, p, true, q[k])) break;
            }
            if (k == 3) {
                s.vertices.push_back(T_VERTEX{q[0], q[1], q[2]});
                return true;
            }
        }
        double c[3] = {0, 0, 0};
        for (size_t p = 0; p <= last; ++p) {
            if (p > 0 && !line.Next(tok)) return false;
            int which = -1;
            if (named) {
                for (int k = 0; k < 3; ++k)
                    if (slot[k] == static_cast<int>(p)) which = k;
                if (e.properties[p].list) {
                    int64_t n;
                    if (!ParseInteger(tok, n) || n < 0) return false;
                    for (int64_t k = 0; k < n; ++k)
                        if (!line.Next(tok)) return false;
                }
            } else {
                which = static_cast<int>(p);
            }
            if (which < 0) continue;
            if (ParseCoordinate(tok, c[which], true) != NumberResult::Ok || !IsUsableCoordinate(c[which])) return false;
        }
        s.vertices.push_back(T_VERTEX{c[0], c[1], c[2]});
        return true;
    };

    std::string_view tok;
    for (int64_t i = 0; i < e.count; ++i) {
        if (body.AtLineStart()) {
            i += ReadRecordsInParts(e.count - i, body, record);
            if (i == e.count) break;
        }
        if (!body.RecordStart(tok)) return Truncated();
        double c[3] = {0, 0, 0};
        bool have = true;
        for (size_t p = 0; p <= last; ++p) {
            if (p > 0 && !body.NextOnLine(tok)) {
                have = false;
                break;
            }
            int which = -1;
            if (named) {
                for (int k = 0; k < 3; ++k)
                    if (slot[k] == static_cast<int>(p)) which = k;
                if (e.properties[p].list) {
                    // A list before the coordinates: its count, then that many entries.
                    int64_t n;
                    if (!ParseInteger(tok, n) || n < 0) {
                        have = false;
                        break;
                    }
                    for (int64_t k = 0; k < n && have; ++k) have = body.NextOnLine(tok);
                    if (!have) break;
                }
            } else {
                which = static_cast<int>(p);
            }
            if (which < 0) continue;
            const NumberResult r = ParseCoordinate(tok, c[which], true);
            if (r == NumberResult::NotFinite || (r == NumberResult::Ok && !IsUsableCoordinate(c[which])))
                return ErrorMessage("Can't read file due to error in Vertex list: vertex %lld in line %lld of \"%s\" "
                                    "has a coordinate that is not a finite number or out of range (beyond %g)",
                                    static_cast<long long>(i), body.LineNumber(), m_Name.c_str(),
                                    MAX_MESH_COORDINATE);
            if (r != NumberResult::Ok) {
                have = false;
                break;
            }
        }
        if (!have)
            return ErrorMessage("Can't read file due to error in Vertex list: vertex %lld in line %lld of \"%s\" "
                                "does not hold three numbers x, y and z",
                                static_cast<long long>(i), body.LineNumber(), m_Name.c_str());
        m_Out.data.PushVertex(T_VERTEX{c[0], c[1], c[2]});
        body.SkipLine();   // further properties of the vertex
    }
    return 0;
}

int CPlyReader::ReadFaces(const PlyElement& e, CBodyTokens& body)
{
    // The list of vertex indices among the properties; -1: the record is a count and its indices.
    int listAt = -1;
    for (size_t i = 0; i < e.properties.size() && listAt < 0; ++i)
        if (e.properties[i].list &&
            (SameKeyword(e.properties[i].name, "vertex_indices") || SameKeyword(e.properties[i].name, "vertex_index")))
            listAt = static_cast<int>(i);
    for (size_t i = 0; i < e.properties.size() && listAt < 0; ++i)
        if (e.properties[i].list) listAt = static_cast<int>(i);
    if (listAt < 0 && !e.properties.empty())
        return ErrorMessage("PLY file \"%s\": the faces have no list of vertex indices.", m_Name.c_str());
    const size_t props = e.properties.empty() ? 1 : e.properties.size();
    // The record is the index list alone (the usual layout): the quick way may be taken.
    const bool listOnly = props == 1 && listAt <= 0;

    std::vector<int64_t> idx;
    std::string_view tok;
    const int64_t nv = m_Out.vertexCount;

    // One record that fills its line exactly and reads without an error, as below.
    auto record = [&](CLineTokens& line, std::string_view tok, PlyScratch& s) {
        if (listOnly) {
            // A count of 3 to 64 and that many plain indices below the vertex count, up to the line
            // end: read straight from the characters.
            const char* p = tok.data();
            const char* end = line.Rest().data() + line.Rest().size();
            auto number = [&](int64_t& v) {
                while (p < end && IsTokenBlank(*p)) ++p;
                const char* d0 = p;
                v = 0;
                while (p < end && static_cast<unsigned>(*p - '0') <= 9 && p - d0 < 10) v = v * 10 + (*p++ - '0');
                return p > d0 && (p == end || IsTokenBlank(*p));
            };
            int64_t k, idx[64];
            bool quick = number(k) && k >= 3 && k <= 64;
            for (int64_t j = 0; quick && j < k; ++j) quick = number(idx[j]) && idx[j] < nv;
            if (quick) {
                while (p < end && IsTokenBlank(*p)) ++p;
                quick = p == end;
            }
            if (quick) {
                for (int64_t q = 0; q + 2 < k; ++q)
                    s.faces.push_back(T_FACE{{static_cast<int32_t>(idx[0]), static_cast<int32_t>(idx[q + 1]),
                                              static_cast<int32_t>(idx[q + 2])}});
                return true;
            }
        }
        for (size_t p = 0; p < props; ++p) {
            if (p > 0 && !line.Next(tok)) return false;
            const bool isIndexList = e.properties.empty() || static_cast<int>(p) == listAt;
            if (!isIndexList && !e.properties[p].list) continue;
            int64_t k;
            if (!ParseInteger(tok, k) || k < 0) return false;
            s.indices.clear();
            for (int64_t j = 0; j < k; ++j) {
                if (!line.Next(tok)) return false;
                if (!isIndexList) continue;
                int64_t m;
                if (!ParseInteger(tok, m) || m >= nv || m < 0) return false;
                s.indices.push_back(m);
            }
            if (!isIndexList || k < 3) continue;
            for (int64_t q = 0; q + 2 < k; ++q)
                s.faces.push_back(T_FACE{{static_cast<int32_t>(s.indices[0]), static_cast<int32_t>(s.indices[q + 1]),
                                          static_cast<int32_t>(s.indices[q + 2])}});
        }
        return line.AtEnd();
    };

    for (int64_t i = 0; i < e.count; ++i) {
        if (body.AtLineStart()) {
            i += ReadRecordsInParts(e.count - i, body, record);
            if (i == e.count) break;
        }
        if (!body.RecordStart(tok)) return Truncated();
        for (size_t p = 0; p < props; ++p) {
            if (p > 0 && !body.Next(tok)) return Truncated();
            const bool isIndexList = e.properties.empty() || static_cast<int>(p) == listAt;
            if (!isIndexList && !e.properties[p].list) continue;   // a scalar property
            int64_t k;
            if (!ParseInteger(tok, k) || k < 0) return NotAnIndex(tok, body.LineNumber());
            idx.clear();
            for (int64_t j = 0; j < k; ++j) {
                if (!body.Next(tok)) return Truncated();
                if (!isIndexList) continue;
                int64_t m;
                if (!ParseInteger(tok, m)) return NotAnIndex(tok, body.LineNumber());
                if (m >= nv) return ErrorMessage("Can't read file due to error in Triangle list: Point index too big");
                if (m < 0)
                    return ErrorMessage("Can't read file due to error in Triangle list: Point index %lld in line %lld "
                                        "is negative",
                                        static_cast<long long>(m), body.LineNumber());
                idx.push_back(m);
            }
            if (!isIndexList || k < 3) continue;
            if (m_Out.data.faceCount + (k - 2) > kMaxCount)
                return ErrorMessage("PLY file \"%s\" holds more triangles than a mesh can take.", m_Name.c_str());
            for (int64_t q = 0; q + 2 < k; ++q)
                m_Out.data.PushFace(T_FACE{{static_cast<int32_t>(idx[0]), static_cast<int32_t>(idx[q + 1]),
                                            static_cast<int32_t>(idx[q + 2])}});
        }
    }
    return 0;
}

int CPlyReader::SkipElement(const PlyElement& e, CBodyTokens& body)
{
    std::string_view tok;
    for (int64_t i = 0; i < e.count; ++i) {
        if (!body.RecordStart(tok)) return Truncated();
        if (e.properties.empty()) {
            body.SkipLine();   // without declared properties a record is a line
            continue;
        }
        for (size_t p = 0; p < e.properties.size(); ++p) {
            if (p > 0 && !body.Next(tok)) return Truncated();
            if (!e.properties[p].list) continue;
            int64_t k;
            if (!ParseInteger(tok, k) || k < 0)
                return ErrorMessage("PLY file \"%s\": \"%s\" in line %lld is not a number of list entries.",
                                    m_Name.c_str(), TokenForMessage(tok).c_str(), body.LineNumber());
            for (int64_t j = 0; j < k; ++j)
                if (!body.Next(tok)) return Truncated();
        }
    }
    return 0;
}

// Puts the contents into the mesh and merges the corners of collapsed triangles: 0 done; 1 when
// no triangle was kept (reported; the mesh is as it was).
int BuildMesh(PlyContents& ply, CTriangleMesh* mesh)
{
    const MESHPARM saved = mesh->m_Parm;
    const int nv = static_cast<int>(ply.data.vertexCount), nf = static_cast<int>(ply.data.faceCount);
    CLongProgress progress;
    progress.Start("Inserting data in Mesh...", static_cast<long long>(nv) + nf);
    mesh->ResetMatrix();
    mesh->SetDirection(CVec3(0.0, 0.0, -1.0));
    std::vector<CIndexList> collapsed;
    try {
        PutIntoMeshCollectingCollapsed(ply.data, mesh, progress, collapsed);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during reading PLY file");
    }
    EndProgress();
    DispatchPendingMessages();
    if (!collapsed.empty()) {
        bool aborted = false;
        mesh->FilterMesh(collapsed, &aborted);
        if (aborted) {
            // ESC: the load ends, and the mesh is as it was before it.
            mesh->MakeEmpty();
            mesh->m_Parm = saved;
            return 1;
        }
        // Merging the corners of neighbouring collapses can give a face two equal corners.
        int kept = 0;
        const int n = mesh->FaceCount();
        for (int j = 0; j < n; ++j) {
            const CFace3 f = mesh->m_Faces.At(j);
            if (f.m_Corners[0] == f.m_Corners[1] || f.m_Corners[1] == f.m_Corners[2] ||
                f.m_Corners[2] == f.m_Corners[0])
                continue;
            mesh->m_Faces.At(kept++) = f;
        }
        while (mesh->FaceCount() > kept) mesh->m_Faces.PopBack();
    }
    if (mesh->FaceCount() == 0) {
        mesh->MakeEmpty();
        mesh->m_Parm = saved;
        return ErrorMessage("No triangles in PLY-file!");
    }
    return 0;
}

int Read(const std::string& fileName, CTriangleMesh* mesh, bool finish)
{
    if (!mesh || fileName.empty()) return 1;
    PlyContents ply;
    {
        CPlyReader reader(fileName, ply);
        if (reader.Read() != 0) return 1;
    }
    if (BuildMesh(ply, mesh) != 0) return 1;
    if (finish) {
        mesh->UpdateTriangleList();
        mesh->DeleteUnusedVertices();
        mesh->SetStateFlag(0);
        mesh->UpdateDerivedData();
    }
    return 0;
}

} // namespace

int LoadPlyFile(const std::string& fileName, CTriangleMesh* mesh)
{
    return Read(fileName, mesh, true);
}

int ReadPlyVerticesAndFaces(const std::string& fileName, CTriangleMesh* mesh)
{
    return Read(fileName, mesh, false);
}

// True when the reader keeps the face as the writer writes it: no two of its corners, as read
// back from the six decimals, coincident (the test of AddFaceOrCollapse). Numbers written with
// six decimals are either equal or more than 1e-8 apart, so the reader's merging of coincident
// corners never joins two corners of a face kept here.
bool PlyFaceKeptAsWritten(const CTriangleMesh& mesh, int face)
{
    CVec3 c[3];
    CMeshTextWriter::Fixed6Corners(mesh, face, c);
    return !((c[0] - c[1]).SquaredLength() <= 1e-16 || (c[1] - c[2]).SquaredLength() <= 1e-16 ||
             (c[2] - c[0]).SquaredLength() <= 1e-16);
}

bool PlyCoordinatesFitAsWritten(const CTriangleMesh& mesh)
{
    return CMeshTextWriter::Fixed6VerticesWithinLimit(mesh);
}

int SavePlyFile(const std::string& fileName, const CTriangleMesh* mesh)
{
    if (!mesh || fileName.empty()) return 1;
    CMeshTextWriter out;
    if (!out.Open(fileName)) return CreateFailedError(fileName, out.OpenResult());
    const int nv = mesh->VertexCount(), nf = mesh->FaceCount();
    out.Text("ply\ncomment PLY-file by KivoLathe\ncomment Header list:\nformat ascii 1.0\nelement vertex ");
    out.Integer(nv);
    out.Text("\nproperty float x\nproperty float y\nproperty float z\nelement face ");
    out.Integer(nf);
    out.Text("\nproperty list uchar int vertex_indices\nend_header\ncomment Vertex list:\ncomment Number of Vertex: ");
    out.Integer(nv);
    out.Char('\n');

    CLongProgress progress;
    progress.Start("Writing PLY file...", static_cast<long long>(nv) + nf);
    for (int i = 0; i < nv && out.Ok(); ++i) {
        progress.At(i);
        const CVec3 p = mesh->TransformPoint(mesh->GetVertexPos(i));
        out.Fixed6(p.x);
        out.Char(' ');
        out.Fixed6(p.y);
        out.Char(' ');
        out.Fixed6(p.z);
        out.Char('\n');
    }
    out.Text("comment Face list:\ncomment Number of Faces: ");
    out.Integer(nf);
    out.Char('\n');
    for (int j = 0; j < nf && out.Ok(); ++j) {
        progress.At(static_cast<long long>(nv) + j);
        const CFace3* f = mesh->GetFace(j);
        out.Text("3 ");
        out.Integer(f->m_Corners[0]);
        out.Char(' ');
        out.Integer(f->m_Corners[1]);
        out.Char(' ');
        out.Integer(f->m_Corners[2]);
        out.Char('\n');
    }
    out.Text("\ncomment End of file\n");
    EndProgress();
    if (!out.Commit()) return ErrorMessage("Error writing file \"%s\"", fileName.c_str());
    return 0;
}
