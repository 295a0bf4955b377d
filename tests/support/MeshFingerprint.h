#pragma once
// Fingerprints of meshes for the tests that hold the mesh work to the results it always gave:
// a 128-bit hash of a stream of words, and the parts of a mesh fed into it (vertices with their
// face lists, and everything the derived-data update makes). Also a small generator of
// deterministic numbers, the same on every machine.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "tests/support/TestRandom.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// A 128-bit fingerprint of a stream of words.
class Fingerprint {
public:
    void Word(uint64_t w)
    {
        m_A = Mix(m_A ^ w, 0x9E3779B97F4A7C15ull);
        m_B = Mix(m_B + w, 0xC2B2AE3D27D4EB4Full);
        ++m_Count;
    }
    void Int(int64_t i) { Word(static_cast<uint64_t>(i)); }
    void Double(double d)
    {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        Word(u);
    }
    void Float(float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        Word(u);
    }
    void Vec(const CVec3& v)
    {
        Double(v.x);
        Double(v.y);
        Double(v.z);
    }
    std::string Text() const
    {
        char s[64];
        std::snprintf(s, sizeof s, "%016" PRIx64 "%016" PRIx64, Final(m_A), Final(m_B ^ m_Count));
        return s;
    }

private:
    static uint64_t Mix(uint64_t x, uint64_t k)
    {
        x *= k;
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 32;
        return x;
    }
    static uint64_t Final(uint64_t x)
    {
        x ^= x >> 33;
        x *= 0xFF51AFD7ED558CCDull;
        x ^= x >> 33;
        x *= 0xC4CEB9FE1A85EC53ull;
        x ^= x >> 33;
        return x;
    }
    uint64_t m_A = 0x243F6A8885A308D3ull, m_B = 0x13198A2E03707344ull, m_Count = 0;
};

// Vertices: flags, position and face list in order.
inline void AddVertices(Fingerprint& h, const CTriangleMesh& m)
{
    h.Int(m.VertexCount());
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVertex* v = m.GetVertex(i);
        h.Int(v->m_Flags);
        h.Vec(v->m_Pos);
        const CIndexList& l = v->GetFaceList();
        h.Int(l.Size());
        for (int k = 0; k < l.Size(); ++k) h.Int(l[k]);
    }
}

inline void AddFloats(Fingerprint& h, const MVec<FVECTOR3>& a)
{
    h.Int(a.ChunkCount());
    for (int c = 0; c < a.ChunkCount(); ++c) {
        h.Int(a.ChunkLength(c));
        const FVECTOR3* p = a.ChunkData(c);
        for (int k = 0; k < a.ChunkLength(c); ++k) {
            h.Float(p[k].x);
            h.Float(p[k].y);
            h.Float(p[k].z);
        }
    }
}

// The search grid: cell counts, box and every cell's box and faces (its own list merged with
// the shared faces that reach it: every face whose box reaches the cell).
inline void AddGrid(Fingerprint& h, const CTriangleMesh& m)
{
    for (int a = 0; a < 3; ++a) h.Int(m.m_GridCells[a]);
    h.Vec(m.m_GridBox.GetMin());
    h.Vec(m.m_GridBox.GetMax());
    h.Int(m.m_GridBox.FaceCount());
    std::vector<int32_t> faces;
    for (int i = 0; i < MESH_GRID_CELLS; ++i)
        for (int j = 0; j < MESH_GRID_CELLS; ++j)
            for (int k = 0; k < MESH_GRID_CELLS; ++k) {
                const CVoxel& c = m.m_Grid[i][j][k];
                m.GetGridCellFaces(i, j, k, faces);
                h.Vec(c.GetMin());
                h.Vec(c.GetMax());
                h.Int(static_cast<int64_t>(faces.size()));
                for (int32_t f : faces) h.Int(f);
            }
}

// Everything the derived-data update produces.
inline void AddDerived(Fingerprint& h, const CTriangleMesh& m)
{
    h.Int(m.m_FaceNormals.Size());
    for (int f = 0; f < m.m_FaceNormals.Size(); ++f) h.Vec(m.m_FaceNormals.At(f));
    h.Vec(m.GetBoxMin());
    h.Vec(m.GetBoxMax());
    h.Vec(m.GetCylBoxMin());
    h.Vec(m.GetCylBoxMax());
    h.Int(m.m_Render.Valid);
    AddFloats(h, m.m_Render.Points);
    AddFloats(h, m.m_Render.Normals);
    AddFloats(h, m.m_Render.Triangles);
    AddGrid(h, m);
}
