#pragma once
// The program's three mesh writers beside the reader of what each writes, for tables of cases
// that go through every format.

#include "TriMesh/CTriangleMesh.h"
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
};

inline const std::array<MeshWriter, 3>& MeshWriters()
{
    static const std::array<MeshWriter, 3> writers = {{
        {"STL", ".stl", [](const CTriangleMesh& m, const std::string& f) { return SaveStlBinaryFile(f, &m); },
         [](CTriangleMesh& m, const std::string& f) { return LoadSTLFile(&m, f); }},
        {"OBJ", ".obj", [](const CTriangleMesh& m, const std::string& f) { return SaveObjFile(f, &m); },
         [](CTriangleMesh& m, const std::string& f) { return LoadObjFile(f, &m); }},
        {"PLY", ".ply", [](const CTriangleMesh& m, const std::string& f) { return SavePlyFile(f, &m); },
         [](CTriangleMesh& m, const std::string& f) { return LoadPlyFile(f, &m); }},
    }};
    return writers;
}
