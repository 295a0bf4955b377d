#pragma once
// The sure count of the records of a layering held against what the layering writes.

#include "TriMesh/CTriangleMesh.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathelayer.h"

struct SureAndWritten {
    double sure = 0.0;      // LayerRecordsAtLeast before the layering
    long long written = -1; // the records of the layered path; -1 when the layering failed
};

// Begins the layering of input with the records given, takes the sure count, then layers a copy.
inline SureAndWritten LayerSureAndWritten(const CTriangleMesh& mesh, const T_STRATEGY& strategy, const Cnc& cnc,
                                          const DistrVector<DPOLARf3>& input)
{
    SureAndWritten r;
    if (BeginLayerMilling(&mesh, strategy, cnc) != 0) return r;
    r.sure = LayerRecordsAtLeast(input);
    DistrVector<DPOLARf3> path = input;
    if (LayerToolPath(path) == 0) r.written = path.Size();
    return r;
}
