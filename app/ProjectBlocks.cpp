/*
 * Carries a project between an open file and the job's global records. Reading fills only a
 * ProjectBlocks, and CommitProjectRecords later copies that into the globals, so a refused file
 * leaves the job as it was. The blocks share one file position, so reader and writer must keep the
 * same order.
 */
#include "app/ProjectBlocks.h"

#include "core/Errorandhelp.h"
#include "core/SafeFile.h"

bool ReadProjectBlocks(std::FILE* f, const std::string& fileName, ProjectBlocks& b)
{
    b.tool = std::make_unique<Cnc>(CncRecord);
    if (b.tool->ReadFromProject(f) != 0)
        return false;
    // A block of another version is taken when its values are sound, and the file is read on.
    bool taken = false;
    b.machine = MachineDef;
    ReadMachineFromProject(f, b.machine, taken);
    if (!taken)
        return false;
    b.strategy = Strategy;
    // taken is still true from the machine block, so this reader must clear it itself to refuse.
    ReadStrategyFromProject(f, b.strategy, taken);
    if (!taken)
        return false;
    b.postOptions = PostOptions;
    ReadPostOptionsFromProject(f, b.postOptions, taken);
    if (!taken)
        return false;
    b.support = Support;
    if (ReadSupportBlock(f, b.support) != 0)
        return false;
    b.scan = std::make_unique<CTriangleMesh>();
    b.scan->EnableCylinderBox();
    if (b.scan->LoadMesh(f) != 0)
        return false;
    b.pathHeader = PathHeader;
    if (ReadToolPathBlock(f, b.pathHeader, b.path) != 0)
        return false;
    if (RemainingBytes(f) != 0) {
        ErrorMessage("The project file \"%s\" is damaged: it goes on after its tool path.", fileName.c_str());
        return false;
    }
    return true;
}

bool WriteProjectBlocks(std::FILE* f, CTriangleMesh& scan, bool& reported)
{
    reported = false;
    // The first failing writer ends the chain, and reported stays false.
    if (CncRecord.WriteToProject(f) != 0 || WriteMachineToProject(f) != 0 || WriteStrategyToProject(f) != 0 ||
        WritePostOptionsToProject(f) != 0 || WriteSupportToProject(f) != 0)
        return false;
    if (scan.SaveMesh(f) != 0 || SaveToolPath(f) != 0) {
        reported = true;
        return false;
    }
    return true;
}

// Needs a b that ReadProjectBlocks accepted: b.tool is dereferenced unchecked, and a partly read b
// still holds copies of the old records.
void CommitProjectRecords(ProjectBlocks& b)
{
    CncRecord = *b.tool;
    MachineDef = b.machine;
    Strategy = b.strategy;
    strategyName = MS_FROM_PROJECT;
    PostOptions = b.postOptions;
    Support = b.support;
    CommitToolPath(b.pathHeader, b.path);
}
