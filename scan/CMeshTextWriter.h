#pragma once
// The text writer of the mesh formats (OBJ, PLY): lines are formatted into a large buffer
// (C locale, exact) and written in blocks to a temporary file beside the target, which replaces
// the target only when every block and the close have succeeded.

#include "TriMesh/CVec3.h"
#include "core/SafeFile.h"

#include <string>
#include <string_view>
#include <vector>

class CTriangleMesh;

class CMeshTextWriter {
public:
    CMeshTextWriter();
    ~CMeshTextWriter() = default;   // an uncommitted temporary file is removed
    CMeshTextWriter(const CMeshTextWriter&) = delete;
    CMeshTextWriter& operator=(const CMeshTextWriter&) = delete;

    // Creates the temporary file beside fileName; false when it cannot be created or the target
    // is refused (not a regular file, a loop of links), as OpenResult() tells.
    bool Open(const std::string& fileName);
    WriteTarget OpenResult() const { return m_File.OpenResult(); }
    // False once a block could not be written (later output is dropped).
    bool Ok() const { return m_Ok; }

    void Text(std::string_view s);
    void Char(char c)
    {
        if (m_Used == m_Buffer.size()) Flush();
        m_Buffer[m_Used++] = c;
    }
    // Decimal integer.
    void Integer(long long v);
    // Six decimals, as "%lf" prints them in the C locale.
    void Fixed6(double v);
    // The number the OBJ and PLY readers take from the text Fixed6 writes for v.
    static double Fixed6Value(double v);
    // The corners of a face of mesh, placed, as the readers take them from the written text.
    static void Fixed6Corners(const CTriangleMesh& mesh, int face, CVec3 corners[3]);
    // True when the readers take every placed vertex of mesh (also those of no face) from the
    // text Fixed6 writes for it: each coordinate within MAX_MESH_COORDINATE as read back. The
    // text of a coordinate reads back within the limit exactly when the coordinate is within it
    // (six decimals round nothing from a double beyond 2^49, and a double within the limit
    // rounds to six decimals no further than 10^15, which they write exactly), so this is the
    // mesh's own test of its placed positions.
    static bool Fixed6VerticesWithinLimit(const CTriangleMesh& mesh);

    // Writes the rest, closes the file and renames it over the target. False on any failure
    // (then the target is untouched and the temporary file removed).
    bool Commit();

private:
    void Flush();
    void Room(size_t n)
    {
        if (m_Buffer.size() - m_Used < n) Flush();
    }

    CSafeFile m_File;
    std::vector<char> m_Buffer;
    size_t m_Used = 0;
    bool m_Ok = false;
};
