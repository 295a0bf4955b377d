#pragma once
// STL files: reading ASCII and binary STL into a mesh with the triangle corners welded into
// shared vertices, and writing a mesh as binary STL.
//
// Reading. Every corner of every kept triangle is one point; points whose x, y and z are exactly
// equal (as 32-bit floats; -0 and +0 count as equal) become one vertex. The vertices are numbered
// in the lexicographic order of their positions (x, then y, then z), the faces keep the order of
// the triangles in the file. A triangle with an edge whose squared length (of the stored floats,
// widened to doubles) is at most 1e-16 is dropped without a message. The mesh gets its face
// lists and derived data, the scan direction (0, 0, -1) and the identity placement.
//
// An ASCII file may hold several solids, one after the other ("solid" ... "endsolid" and the rest
// of that line, then "solid" again): the facets of all of them make the one mesh, welded
// together. What follows the last solid is not read.
//
// A file is read as binary when its size is exactly 84 + 50 x (its triangle count), whatever its
// header says. Otherwise a file whose first word is "solid" and whose next line starts with
// "facet" or "endsolid" is read as ASCII, whatever bytes the name after "solid" holds. Otherwise
// a file is read as ASCII when its first word is "solid" and no byte of 128 or more follows it
// within 2000 characters, else as binary (so a binary file whose header begins with "solid"
// and which has bytes after its last triangle is still read as binary).
//
// Failures are shown (ErrorMessage, or the "Syntax error in STL file" box) and give 1. A refused
// file (not a regular file, short, a count that does not fit the file, a coordinate that is not
// a finite number or beyond MAX_MESH_COORDINATE, a syntax error, no triangle left after the
// degenerate ones were dropped) leaves the mesh as it was: nothing is put into it before the
// whole file has been read and checked.
//
// Writing goes through a temporary file beside the target that is renamed over it only when
// every byte has been written, so a failed write never damages an existing file. Only a file
// that this reader reads again is written (see SaveStlBinaryFile).

#include "core/SafeFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class CTriangleMesh;

// Header text of the binary files the program writes ("STL" + this text + a 0 at byte 25;
// byte 54 is 1, every other byte 0).
constexpr const char* STL_HEADER_TEXT = "VELM technology (C) v2";
constexpr int STL_HEADER_SIZE = 80;
constexpr int STL_RECORD_SIZE = 50;

// Reads an STL file (ASCII or binary) into mesh, normally a new, empty mesh.
// 0 read; 1 failed (an empty name fails without a message, everything else is reported).
int LoadSTLFile(CTriangleMesh* mesh, const std::string& fileName);

// True when the file is to be read as binary STL (see above); a file that cannot be opened
// counts as binary (the binary reader then reports it).
bool IsBinarySTL(const std::string& fileName);

// The two readers (0 read, 1 failed and reported).
int LoadSTLAscii(CTriangleMesh* mesh, const std::string& fileName);
int LoadSTLBinary(CTriangleMesh* mesh, const std::string& fileName);

// LoadSTLBinary up to the welded vertices and faces, without the face lists and derived data
// (UpdateTriangleList, UpdateDerivedData) that LoadSTLBinary ends with. For callers that time
// or build those themselves.
int LoadSTLBinaryWelded(CTriangleMesh* mesh, const std::string& fileName);

// Writes the mesh as binary STL in placed coordinates (the normal of each face is the unit normal
// of its placed corners, (0, 0, 0) for a face of zero area). 0 written; 1 failed, with the
// failure reported and an existing file of that name left as it was. A mesh without faces gives
// the header alone with the count 0.
int SaveStlBinaryFile(const std::string& fileName, const CTriangleMesh* mesh);

// True when the STL reader takes every coordinate that SaveStlBinaryFile writes for the mesh: the
// placed corners of its faces, as floats, within MAX_MESH_COORDINATE. The export checks a scan
// with it (RefuseExportThatCannotBeRead) before it writes one.
bool StlCoordinatesFitAsWritten(const CTriangleMesh& mesh);

// True when the STL reader keeps the face as SaveStlBinaryFile writes it: its placed corners as
// floats, with no edge that the reader drops as degenerate. The export checks a scan with it
// (RefuseExportThatCannotBeRead) before it writes one.
bool StlFaceKeptAsWritten(const CTriangleMesh& mesh, int face);

// The words of an ASCII STL file: runs of characters separated by white space (blank, tab,
// line feed, carriage return, vertical tab, form feed), of any length.
class CStlWordReader {
public:
    CStlWordReader() = default;
    ~CStlWordReader() { Close(); }
    CStlWordReader(const CStlWordReader&) = delete;
    CStlWordReader& operator=(const CStlWordReader&) = delete;

    // Opens a regular file; false otherwise (OpenResult tells why).
    bool Open(const std::string& fileName);
    ReadOpen OpenResult() const { return m_OpenResult; }
    void Close();
    bool IsOpen() const { return m_File != nullptr; }
    // Back to the start of the file.
    bool Rewind();
    // The next word in word, valid until the next call; false (and word empty) at the end of the
    // file or on a read error.
    bool NextWord(std::string_view& word);
    // Skips the rest of the current line, up to and with its line feed or carriage return.
    void SkipLine();
    // Bytes consumed so far.
    long long Position() const { return m_Start + static_cast<long long>(m_Pos); }
    // True after a read error (as opposed to the end of the file).
    bool Failed() const { return m_Error; }

private:
    bool Fill();

    FILE* m_File = nullptr;
    ReadOpen m_OpenResult = ReadOpen::NotOpened;
    char m_Buffer[1 << 16];
    size_t m_Pos = 0, m_Len = 0;
    long long m_Start = 0;   // file position of m_Buffer[0]
    std::string m_Long;      // a word that runs over the end of the buffer
    bool m_Error = false;
};

// Reads the next word and tells whether it equals keyword, ignoring case. On a mismatch (also
// at the end of the file, where the word read is empty) it shows the box "Syntax error in STL
// file" with 'Expected "<keyword>" got "<word>"' and "File aborted!", and closes the file.
bool ExpectSTLKeyword(CStlWordReader& file, std::string_view keyword);
