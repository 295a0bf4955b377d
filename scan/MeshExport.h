#pragma once
// What the export checks before it hands a scan to a mesh writer (binary STL, OBJ, PLY): the
// file about to be written is one that the format's reader reads again. The readers refuse a
// file without faces, a file with a coordinate beyond MAX_MESH_COORDINATE as they read it, and a
// file whose every face they drop as degenerate once its corners are read back at the precision
// the writer gives them (32-bit floats in STL, six decimals in OBJ and PLY). Such a scan is
// refused with a message before anything is opened, so no file is created and an existing file
// stays as it was.

class CTriangleMesh;

// Shown when a scan of points without faces (or an empty one) is to be exported: by the export
// command before it asks for a file name.
inline constexpr const char* EXPORT_WITHOUT_FACES_MESSAGE =
    "The scan holds only points and no faces, so it can't be exported: an STL, OBJ or PLY file "
    "without faces could not be read again. Nothing is written.";

// Shown (with the format's name, "STL", "OBJ" or "PLY") when every face of the scan is so small
// that its corners would coincide as the writer puts them into the file.
inline constexpr const char* EXPORT_FACES_TOO_SMALL_MESSAGE =
    "Every face of the scan is too small to be written as %s: at the precision of the file its "
    "corners would coincide, so the file could not be read again. Nothing is written.";

// Shown (with the format's name and MAX_MESH_COORDINATE) when a coordinate that the writer of the
// format would put into the file lies beyond the limit of the readers: a scan that an earlier
// release placed so far out (the project still opens it, since its placement and its points each
// lie within the limit).
inline constexpr const char* EXPORT_BEYOND_COORDINATE_LIMIT_MESSAGE =
    "The scan lies beyond the largest coordinate that can be written as %s (%g mm): the file could "
    "not be read again. Nothing is written. Move the scan nearer to the origin and export it again.";

// 0 when the mesh has a face; otherwise EXPORT_WITHOUT_FACES_MESSAGE is shown and the result is 1.
int RefuseExportWithoutFaces(const CTriangleMesh& mesh);

// True when the reader of the format takes every coordinate that the writer writes for mesh
// (StlCoordinatesFitAsWritten, ObjCoordinatesFitAsWritten, PlyCoordinatesFitAsWritten).
using ExportedCoordinatesFit = bool (*)(const CTriangleMesh& mesh);

// True when the reader of the format keeps face of mesh as the writer writes it
// (StlFaceKeptAsWritten, ObjFaceKeptAsWritten, PlyFaceKeptAsWritten).
using ExportedFaceKept = bool (*)(const CTriangleMesh& mesh, int face);

// 0 when the mesh has a face, fits accepts it and it has a face that kept accepts (the first such
// face ends the search); otherwise the message of the first case that fails (no face at all, a
// coordinate beyond the limit of formatName's reader, every face too small for formatName) is
// shown and the result is 1. The cases go in the order in which the reader would refuse the file.
int RefuseExportThatCannotBeRead(const CTriangleMesh& mesh, const char* formatName, ExportedCoordinatesFit fits,
                                 ExportedFaceKept kept);
