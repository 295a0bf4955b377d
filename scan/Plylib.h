#pragma once
// PLY files (the ASCII form): reading the vertex positions and polygons of a file into a mesh,
// and writing a mesh's placed vertices and its triangles.
//
// Reading. The header's elements are read with their counts and properties; files in another
// encoding than ASCII are refused. The body is read element by element in the order of the
// header; "comment" lines (and lines starting with "property", "ply", "format" or "element")
// may stand anywhere between records and are skipped.
// - vertex: x, y and z are the properties of those names (else the first three numbers of the
//   record); they must stand on the record's line, and "," counts as their decimal point. The
//   rest of the line (further properties) is ignored.
// - face: the list property "vertex_indices" (or "vertex_index", else the first list; without
//   any declared property the record is a count and that many indices). A polygon becomes the
//   fan (i0, i1, i2), (i0, i2, i3), ...; fewer than three indices give none. Every index must lie
//   within 0 to (vertex count - 1).
// - other elements before these two are skipped record by record; those after them are not read.
// Lines and tokens may be of any length; blanks, tabs and "\r" separate tokens alike.
//
// The mesh is built only after the whole of the vertices and faces has been read and checked:
// the vertices in file order and the triangles, where a triangle with coincident corners is
// dropped and its coincident vertices merged into one; then unused vertices are removed, the
// placement is the identity, the scan direction (0, 0, -1), and the mesh gets its face lists and
// derived data. A refused file is reported and leaves the mesh as it was.
//
// Writing goes through a temporary file beside the target that replaces it only when every line
// has been written; a failure is reported and leaves an existing file as it was. The export
// checks a scan with PlyCoordinatesFitAsWritten and PlyFaceKeptAsWritten
// (RefuseExportThatCannotBeRead) before it writes one, since a file with a coordinate beyond the
// limit, or without a face that the reader keeps, could not be read again.

#include <string>

class CTriangleMesh;

// Reads a PLY file into mesh, which must be empty. 0 read; 1 failed (reported; an empty name or
// a null mesh fail without a message), with the mesh left as it was.
int LoadPlyFile(const std::string& fileName, CTriangleMesh* mesh);

// LoadPlyFile up to the vertices and the kept triangles in the mesh (coincident corners merged),
// without the removal of unused vertices, the face lists and the derived data it ends with.
int ReadPlyVerticesAndFaces(const std::string& fileName, CTriangleMesh* mesh);

// Writes the mesh's placed vertices (six decimals) and its triangles (0-based). 0 written;
// 1 failed, with the failure reported (also a mesh that would give a file its reader refuses).
int SavePlyFile(const std::string& fileName, const CTriangleMesh* mesh);

// True when the reader takes every coordinate that SavePlyFile writes for the mesh: its placed
// vertices, also those of no face, as read back from the six decimals, within MAX_MESH_COORDINATE.
bool PlyCoordinatesFitAsWritten(const CTriangleMesh& mesh);

// True when the reader keeps the face as SavePlyFile writes it: its placed corners read back from the
// six decimals written, with no two of them coinciding for the reader.
bool PlyFaceKeptAsWritten(const CTriangleMesh& mesh, int face);
