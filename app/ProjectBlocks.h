#pragma once
// The seven blocks of a project file (.LPJ), read into temporaries and written from the job's
// records. This part of the project file needs no window and no toolkit: the project commands
// (Projectfile) use it, and so do the checks that feed it damaged files.
//
// Block order: tool record, machine definition, machining strategy, post-processor options,
// supports, mesh, tool path; each starts where the one before ended, and the file ends after
// the tool path.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Pathlib.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"

#include <cstdio>
#include <memory>
#include <string>

// Every block of a project file, read but not yet made the job's.
struct ProjectBlocks {
    std::unique_ptr<Cnc> tool;
    T_MACHINE machine;
    T_STRATEGY strategy;
    T_PPOPTIONS postOptions;
    T_SUPPORT support;
    std::unique_ptr<CTriangleMesh> scan;
    T_PATHHEADER pathHeader;
    DistrVector<DPOLARf3> path;
};

// Reads the seven blocks in their order from the current position of f into b. The records start
// as copies of the job's current ones, and each reader replaces its record only with a whole,
// sound block. Stops at the first block its reader refuses (the reader has shown why) and gives
// false; a file that goes on after the tool path is refused the same way. Changes no global state.
bool ReadProjectBlocks(std::FILE* f, const std::string& fileName, ProjectBlocks& b);

// Writes the job's records (CncRecord, MachineDef, Strategy, PostOptions, Support), scan and
// ToolPath as the seven blocks at the current position of f. False when a write failed; then
// reported tells whether the mesh or path writer has shown the failure already (the record
// writers leave that to the caller).
bool WriteProjectBlocks(std::FILE* f, CTriangleMesh& scan, bool& reported);

// Makes the records and the tool path of b the job's: CncRecord, MachineDef, Strategy (named
// "From LPJ-File"), PostOptions, Support and ToolPath with its header. The scan stays in b.
void CommitProjectRecords(ProjectBlocks& b);
