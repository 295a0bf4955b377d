#pragma once
// The program's three mesh writers beside the reader of what each writes, for tables of cases
// that go through every format, and the messages of an export that is refused.

#include "TriMesh/CTriangleMesh.h"
#include "scan/MeshExport.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"
#include "scan/Stl.h"

#include <array>
#include <string>

struct MeshWriter {
    const char* name;       // "STL", "OBJ", "PLY"
    const char* extension;  // ".stl", ...
    int (*write)(const CTriangleMesh& mesh, const std::string& file);
    int (*read)(CTriangleMesh& mesh, const std::string& file);
    ExportedFaceKept kept; // whether the reader keeps a face as the writer writes it
    ExportedCoordinatesFit fits; // whether the reader takes every coordinate the writer writes
};

// A scan of points without faces (or an empty one) is not exported.
inline const std::string kExportWithoutFacesText =
    "The scan holds only points and no faces, so it can't be exported: an STL, OBJ or PLY file without "
    "faces could not be read again. Nothing is written.";

// A scan whose every face collapses at the precision of the format ("STL", "OBJ", "PLY").
inline std::string ExportFacesTooSmallText(const std::string& format)
{
    return "Every face of the scan is too small to be written as " + format +
           ": at the precision of the file its corners would coincide, so the file could not be read again. "
           "Nothing is written.";
}

// A scan placed beyond the coordinate limit of the readers (1e+15 mm) for the format.
inline std::string ExportBeyondLimitText(const std::string& format)
{
    return "The scan lies beyond the largest coordinate that can be written as " + format +
           " (1e+15 mm): the file could not be read again. Nothing is written. Move the scan nearer to the "
           "origin and export it again.";
}

inline const std::array<MeshWriter, 3>& MeshWriters()
{
    static const std::array<MeshWriter, 3> writers = {{
        {"STL", ".stl", [](const CTriangleMesh& m, const std::string& f) { return SaveStlBinaryFile(f, &m); },
         [](CTriangleMesh& m, const std::string& f) { return LoadSTLFile(&m, f); }, StlFaceKeptAsWritten,
         StlCoordinatesFitAsWritten},
        {"OBJ", ".obj", [](const CTriangleMesh& m, const std::string& f) { return SaveObjFile(f, &m); },
         [](CTriangleMesh& m, const std::string& f) { return LoadObjFile(f, &m); }, ObjFaceKeptAsWritten,
         ObjCoordinatesFitAsWritten},
        {"PLY", ".ply", [](const CTriangleMesh& m, const std::string& f) { return SavePlyFile(f, &m); },
         [](CTriangleMesh& m, const std::string& f) { return LoadPlyFile(f, &m); }, PlyFaceKeptAsWritten,
         PlyCoordinatesFitAsWritten},
    }};
    return writers;
}
