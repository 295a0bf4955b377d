#pragma once
// What a project file holds of the job, copied byte for byte from the program's records, and a
// comparison that names the record that differs.

#include "TriMesh/CTriangleMesh.h"
#include "app/Document.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Pathlib.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace jobrecords {

using Bytes = std::vector<unsigned char>;

template <class T>
Bytes RawBytes(const T& x)
{
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &x, sizeof(T));
    return b;
}

struct JobRecords {
    Bytes tool, machine, strategy, postOptions, support, pathHeader, path, meshHeader, vertices, faces;

    // The records as they are now; the mesh parts stay empty without a scan.
    static JobRecords Take()
    {
        JobRecords j;
        j.tool = RawBytes(static_cast<const PARM&>(CncRecord));
        j.machine = RawBytes(MachineDef);
        j.strategy = RawBytes(Strategy);
        j.postOptions = RawBytes(PostOptions);
        j.support = RawBytes(Support);
        j.pathHeader = RawBytes(PathHeader);
        for (int i = 0; i < ToolPath.Size(); ++i) {
            const Bytes p = RawBytes(ToolPath.At(i));
            j.path.insert(j.path.end(), p.begin(), p.end());
        }
        if (!CurrentScan)
            return j;
        j.meshHeader = RawBytes(CurrentScan->m_Parm);
        for (int i = 0; i < CurrentScan->VertexCount(); ++i) {
            const CVec3 p = CurrentScan->GetVertexPos(i);
            for (double c : {p.x, p.y, p.z}) {
                const Bytes b = RawBytes(c);
                j.vertices.insert(j.vertices.end(), b.begin(), b.end());
            }
        }
        for (int f = 0; f < CurrentScan->FaceCount(); ++f) {
            const Bytes b = RawBytes(CurrentScan->GetFace(f)->m_Corners);
            j.faces.insert(j.faces.end(), b.begin(), b.end());
        }
        return j;
    }
};

// Record by record, so a failure names what changed.
inline void ExpectSameRecords(const JobRecords& a, const JobRecords& b)
{
    EXPECT_TRUE(a.tool == b.tool) << "tool record";
    EXPECT_TRUE(a.machine == b.machine) << "machine record";
    EXPECT_TRUE(a.strategy == b.strategy) << "strategy record";
    EXPECT_TRUE(a.postOptions == b.postOptions) << "post-processor options";
    EXPECT_TRUE(a.support == b.support) << "supports";
    EXPECT_TRUE(a.pathHeader == b.pathHeader) << "path header";
    EXPECT_TRUE(a.path == b.path) << "path points";
    EXPECT_TRUE(a.meshHeader == b.meshHeader) << "mesh header (counts, placement, boxes)";
    EXPECT_TRUE(a.vertices == b.vertices) << "vertices";
    EXPECT_TRUE(a.faces == b.faces) << "faces";
}

} // namespace jobrecords
