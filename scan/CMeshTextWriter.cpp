/*
 * Numbers and text are formatted straight into one fixed buffer, which goes to the temporary file
 * block by block. Open comes first, then the output calls, then Commit. A failed block write
 * clears the ok flag and later output is silently dropped, so the caller learns of the failure
 * from Ok or Commit.
 */
#include "scan/CMeshTextWriter.h"

#include "TriMesh/CTriangleMesh.h"
#include "scan/CTextFileReader.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {
// Must stay larger than kNumberRoom: Room flushes but never grows the buffer.
constexpr size_t kBlock = size_t(1) << 20;
constexpr size_t kNumberRoom = 400;   // the longest "%lf" text of a double is 317 characters
}

CMeshTextWriter::CMeshTextWriter() : m_Buffer(kBlock) {}

bool CMeshTextWriter::Open(const std::string& fileName)
{
    m_Used = 0;
    m_Ok = m_File.Open(fileName, "wb");
    return m_Ok;
}

void CMeshTextWriter::Flush()
{
    if (m_Ok && m_Used > 0) m_Ok = std::fwrite(m_Buffer.data(), 1, m_Used, m_File.File()) == m_Used;
    // Emptied after a failure too, so that Char finds room and the loop in Text ends.
    m_Used = 0;
}

void CMeshTextWriter::Text(std::string_view s)
{
    while (!s.empty()) {
        if (m_Used == m_Buffer.size()) Flush();
        const size_t n = std::min(s.size(), m_Buffer.size() - m_Used);
        std::memcpy(m_Buffer.data() + m_Used, s.data(), n);
        m_Used += n;
        s.remove_prefix(n);
    }
}

void CMeshTextWriter::Integer(long long v)
{
    Room(32);
    char* b = m_Buffer.data() + m_Used;
    m_Used += static_cast<size_t>(std::to_chars(b, b + 32, v).ptr - b);
}

void CMeshTextWriter::Fixed6(double v)
{
    Room(kNumberRoom);
    char* b = m_Buffer.data() + m_Used;
    m_Used += static_cast<size_t>(std::to_chars(b, b + kNumberRoom, v, std::chars_format::fixed, 6).ptr - b);
}

double CMeshTextWriter::Fixed6Value(double v)
{
    char b[kNumberRoom];
    const char* end = std::to_chars(b, b + kNumberRoom, v, std::chars_format::fixed, 6).ptr;
    // Stays 0 for an infinite or NaN v, whose text the parser refuses; 0.1234567 comes back as
    // 0.123457.
    double read = 0.0;
    ParseCoordinate(std::string_view(b, static_cast<size_t>(end - b)), read);
    return read;
}

void CMeshTextWriter::Fixed6Corners(const CTriangleMesh& mesh, int face, CVec3 corners[3])
{
    for (int c = 0; c < 3; ++c) {
        const CVec3 p = mesh.TransformPoint(mesh.GetFaceVertexPos(face, c));
        corners[c] = CVec3(Fixed6Value(p.x), Fixed6Value(p.y), Fixed6Value(p.z));
    }
}

bool CMeshTextWriter::Fixed6VerticesWithinLimit(const CTriangleMesh& mesh) { return mesh.FitsCoordinateLimit(); }

bool CMeshTextWriter::Commit()
{
    // The last block can fail as well, so m_Ok is tested after it.
    Flush();
    if (!m_Ok) {
        m_File.Discard();
        return false;
    }
    m_Ok = m_File.Commit();
    return m_Ok;
}
