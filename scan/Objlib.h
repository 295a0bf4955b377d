#pragma once
// Wavefront OBJ files: reading the vertices and polygonal faces of a file into a mesh, and
// writing a mesh's placed vertices and its triangles.
//
// Reading. The file is read line by line; within a line, blanks, tabs and "\r" separate the
// tokens. Keywords are compared without regard to case:
// - "v": the next three tokens of its line are x, y and z (C-locale numbers; further numbers on
//   the line, such as a weight or a colour, are skipped like any other token);
// - "f": the rest of its line is a list of vertex references (ReadObjFaceIndices); a reference
//   m > 0 is vertex m - 1, m < 0 the vertex |m| places back from the last one read so far; the
//   polygon becomes the fan of triangles (i0, i1, i2), (i0, i2, i3), ...; fewer than three
//   references give none;
// - a token beginning with "#" and the keywords of texture coordinates, normals, groups,
//   materials, curves and surfaces end their line;
// - any other token (such as "o" and an object name) is skipped on its own.
// Lines and tokens may be of any length, and a face of any number of vertices.
//
// The mesh is built only after the whole file has been read and checked: the vertices in file
// order, the triangles except those with two corners within 1e-8 of each other, the identity
// placement and the scan direction (0, 0, -1); vertices that no triangle uses are removed (which
// may change the order of the others), and the mesh gets its face lists and derived data.
// A refused file is reported and leaves the mesh as it was.
//
// Writing goes through a temporary file beside the target that replaces it only when every line
// has been written; a failure is reported and leaves an existing file as it was. The export
// checks a scan with ObjCoordinatesFitAsWritten and ObjFaceKeptAsWritten
// (RefuseExportThatCannotBeRead) before it writes one, since a file with a coordinate beyond the
// limit, or without a face that the reader keeps, could not be read again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CTriangleMesh;

// One vertex as read.
struct T_VERTEX {
    double x, y, z;
};
// One triangle as read: 0-based indices into the vertices of the file.
struct T_FACE {
    int32_t v[3];
};

// Reads an OBJ file into mesh, which must be empty. 0 read; 1 failed (reported; an empty name
// or a null mesh fail without a message), with the mesh left as it was.
int LoadObjFile(const std::string& fileName, CTriangleMesh* mesh);

// LoadObjFile up to the vertices and the kept triangles in the mesh, without the removal of
// unused vertices, the face lists and the derived data it ends with. For callers that time or
// build those themselves.
int ReadObjVerticesAndFaces(const std::string& fileName, CTriangleMesh* mesh);

// Writes the mesh's placed vertices (six decimals) and its triangles (1-based). 0 written;
// 1 failed, with the failure reported (also a mesh that would give a file its reader refuses).
int SaveObjFile(const std::string& fileName, const CTriangleMesh* mesh);

// True when the reader takes every coordinate that SaveObjFile writes for the mesh: its placed
// vertices, also those of no face, as read back from the six decimals, within MAX_MESH_COORDINATE.
bool ObjCoordinatesFitAsWritten(const CTriangleMesh& mesh);

// True when the reader keeps the face as SaveObjFile writes it: its placed corners read back from the
// six decimals written, with no two of them coinciding for the reader.
bool ObjFaceKeptAsWritten(const CTriangleMesh& mesh, int face);

// The vertex references of the rest of an "f" line: each token up to its first "/" (so "7/3/2"
// and "7//2" both give 7) as a 64-bit integer, until the end of the line or a token beginning
// with "#". Sets count to the number of references and returns count - 2, the number of fan
// triangles (negative for fewer than two references). A token that is not an integer ends the
// list: then bad holds it and the result is -3.
long long ReadObjFaceIndices(std::string_view rest, std::vector<int64_t>& indices, long long& count,
                             std::string_view& bad);
