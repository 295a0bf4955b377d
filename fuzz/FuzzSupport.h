#pragma once
// Shared parts of the fuzzing harnesses: a user interface that records every message and never
// waits, a private folder for the files a harness writes, the job's records in a fixed state
// before every input, and the promises every reader makes.
//
// A broken promise prints what was broken and aborts, which libFuzzer keeps as a crash file.

#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"
#include "core/CUserInterface.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTriangleMesh;
struct T_STRATEGY;

// Records every message box and answers it with its first button (OK or Yes); input boxes and
// file dialogs are cancelled, the pump never reports ESC. Unexpected prompts never abort.
class FuzzUserInterface : public CHeadlessUserInterface {
public:
    int MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                   MsgButtons buttons) override;

    int MessageCount() const { return m_count; }
    const std::string& LastMessage() const { return m_last; }

private:
    int m_count = 0;
    std::string m_last;
};

// Called at the start of every input. Sets everything up once per process: installs the user
// interface, makes a private folder, points the program's own path (and with it the default and
// settings files) into it.
void FuzzInit();
FuzzUserInterface& FuzzUI();
// A path in the private folder.
std::string FuzzPath(const std::string& name);

// Writes bytes to path (replacing it). Aborts when that fails.
void WriteFileBytes(const std::string& path, const uint8_t* data, size_t size);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Prints the broken promise and aborts.
[[noreturn]] void FuzzFail(const char* what, const std::string& detail = std::string());
#define FUZZ_CHECK(cond, detail)                                                                   \
    do {                                                                                           \
        if (!(cond))                                                                               \
            FuzzFail(#cond, detail);                                                               \
    } while (0)

// The job's records (tool, machine, strategy, post-processor options, supports, tool path) in one
// fixed state that differs from the defaults, so that "left as it was" can be told from "reset".
void ResetJob();
// The bytes of every record of the job and of the tool path, to compare before and after.
std::vector<uint8_t> JobSnapshot();

// A small closed mesh (a tetrahedron placed with a translation), with its derived data.
void FillSmallMesh(CTriangleMesh& mesh);
// Vertices, faces, header and face lists of a mesh, to compare before and after.
std::vector<uint8_t> MeshSnapshot(const CTriangleMesh& mesh);

// The promises of an accepted mesh: at least one vertex, every corner in range, no face with a
// repeated corner, finite vertices (stored and placed), finite boxes, and face lists that hold
// exactly the faces of each vertex.
void CheckMesh(const CTriangleMesh& mesh, const char* reader);

// An accepted scan becomes the job's: the raw tool path is built for it (with steps coarse enough
// to keep the run short), the project is saved and reopened and must give the same document, and
// the NC program of the path must hold only finite numbers. The job's records stay as they are.
void CheckScanInProject(CTriangleMesh& scan);

// The project checks on a file that holds a whole project: refused → a message and the job as it
// was; accepted → the records pass their own checks, the scan keeps its promises, saving and
// reopening give the same document (byte for byte), and the NC programs of the stored path and of
// the scan's raw path hold only finite numbers.
// mustAccept: the file was written by the program itself, so refusing it is a broken promise.
void CheckProjectFile(const std::string& path, bool mustAccept = false);

// The bytes of the first five blocks of a project (tool, machine, strategy, post-processor
// options, supports) holding the job's records in their fixed state.
const std::vector<uint8_t>& ProjectRecordBlocks();

// Writes the NC program of path for scan with the job's records into a file and checks that it
// holds only finite numbers (or that the writer refused with a message and left no file).
// Returns the program's text; empty for an empty path or a refused program.
std::string CheckNcProgram(const CTriangleMesh* scan, const DistrVector<DPOLARf3>& path);
// Checks that every number of an NC program is written in plain decimal notation (no exponent).
// The program's axis letters must not be E.
void CheckPlainDecimals(const std::string& program);

// The raw path of the scan for the NC checks: the job's strategy with its steps made coarse and,
// unless wholeV, its V range cut to two turns, so that any scan and strategy give a short path.
// Empty when the job's strategy makes no pattern; a refusal of the raw path builder must come
// with a message. used (when given) gets the strategy the path was built with (the builder
// clears its layers for a spiral).
DistrVector<DPOLARf3> CoarseRawPath(const CTriangleMesh& scan, T_STRATEGY* used = nullptr, bool wholeV = false);
