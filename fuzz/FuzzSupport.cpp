/*
 * Prepares the state a fuzz run works in and checks what the project reader and the NC writer make
 * of an input. FuzzInit must run first: it installs the message counter, makes a private folder
 * and builds the fixed job that ResetJob copies into the program's global records. The checks
 * compare byte snapshots and message counts from before and after a step; FuzzFail ends the
 * process when a rule is broken. CheckScanInProject saves a scan as a project for
 * CheckProjectFile, which commits, saves and rereads it and sends its paths through
 * CheckNcProgram. Committed records stay in the globals afterwards.
 */
#include "fuzz/FuzzSupport.h"

#include "TriMesh/CTriangleMesh.h"
#include "app/ProjectBlocks.h"
#include "core/Diverse.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"
#include "lathe/RecordFile.h"
#include "lathe/Pathlib.h"
#include "post/Lathepostprocessor.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Null until the first FuzzInit, which also uses it to tell a first call from a later one. The
// object is kept until the process ends.
FuzzUserInterface* g_ui = nullptr;
int g_messagesBeforeInput = 0; // messages shown before the current input
std::string g_folder;

// The fixed state of the job's records before every input.
struct JobState {
    Cnc tool;
    T_MACHINE machine{};
    T_STRATEGY strategy{};
    std::string strategyName;
    T_PPOPTIONS postOptions{};
    T_SUPPORT support{};
    T_PATHHEADER pathHeader{};
    DistrVector<DPOLARf3> path;
};
JobState* g_job = nullptr;
std::vector<uint8_t>* g_recordBlocks = nullptr;

// Copies the object's memory as it stands, so T must be plain data: a pointer inside it would make
// two equal snapshots differ by address.
template <class T>
void Append(std::vector<uint8_t>& out, const T& value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

bool Finite(const CVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string Num(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// Fills g_job, makes it the current job through ResetJob, and then has the program's own writers
// save it, so g_recordBlocks holds exactly what a project file would hold for these records.
void BuildJobState()
{
    g_job = new JobState;
    JobState& j = *g_job;
    // Values apart from every default, so a reset to the defaults shows.
    j.tool.toolRadius = 4.5;
    j.tool.feedTangential = 1234.0;
    CopyTextField(KL_FIELD(j.tool.fileName), "before");
    SetDefaultMachine(j.machine);
    j.machine.spindleOffset = 1.5;
    SetDefaultStrategy(j.strategy);
    j.strategy.stepAlong = 0.75;
    j.strategy.stepAcross = 4.0;
    j.strategyName = "before.MS";
    SetDefaultPostOptions(j.postOptions);
    j.postOptions.durationFactor = 1.25;
    j.support.upper.on = 1;
    j.support.upper.radius = 20.0;
    j.support.upper.inside = 10.0;
    j.support.upper.outside = 30.0;
    j.support.lower.on = 0;
    j.support.lower.radius = 25.0;
    j.support.lower.inside = 5.0;
    j.support.lower.outside = 15.0;
    j.pathHeader.calculated = 1;
    j.pathHeader.reserved[7] = 42;
    for (int i = 0; i < 3; ++i)
        j.path.PushBack(DPOLARf3{0.1 * i, 30.0 + i, 2.0 * i, static_cast<unsigned char>(i == 0 ? DP_PASS_START : 0)});
    // The header's count must equal the number of points, here 3; CheckProjectFile tests the same
    // rule on every project that is accepted.
    j.pathHeader.pointCount = j.path.Size();

    ResetJob();
    // Blocks 1 to 5 of a project holding these records.
    std::FILE* f = std::tmpfile();
    // A writer returns nonzero on failure and || stops at the first one. The order of the calls is
    // the order of the blocks in the file.
    if (!f || CncRecord.WriteToProject(f) || WriteMachineToProject(f) || WriteStrategyToProject(f) ||
        WritePostOptionsToProject(f) || WriteSupportToProject(f))
        FuzzFail("the record blocks of a project could not be written");
    // The file was written from its start without seeking, so the position is the number of bytes.
    // The rewind that follows is also what allows a stream to change from writing to reading.
    g_recordBlocks = new std::vector<uint8_t>(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    if (std::fread(g_recordBlocks->data(), 1, g_recordBlocks->size(), f) != g_recordBlocks->size())
        FuzzFail("the record blocks of a project could not be read back");
    std::fclose(f);
}

// Runs at a normal exit only. FuzzFail ends in abort(), which skips atexit handlers, so after a
// failure the folder and the files of that input are still there to look at.
void RemoveFolder()
{
    if (g_folder.empty())
        return;
    std::string cmd = "rm -rf '" + g_folder + "'";
    if (std::system(cmd.c_str()) != 0) {
        // Nothing more to do: the folder lies in the temporary folder.
    }
}

} // namespace

// Builds the raw path with steps widened to suit the size of the scan, which keeps the number of
// points small for huge or odd inputs. It works on a copy, so the global Strategy stays as it was.
// An empty path means a refusal or a size that is not a number; in the latter case used is not
// written.
DistrVector<DPOLARf3> CoarseRawPath(const CTriangleMesh& scan, T_STRATEGY* used, bool wholeV)
{
    DistrVector<DPOLARf3> path;
    T_STRATEGY s = Strategy;
    const CVec3 lo = scan.GetCylBoxMin(), hi = scan.GetCylBoxMax();
    // The cap of 1e300 turns an infinite span into a finite one and leaves room for the sums
    // below. NaN passes through it and is caught by the isfinite test on coarse.
    auto span = [](double a, double b) { return std::min(std::fabs(b - a), 1e300); };
    double zSpan = std::max({span(lo.z, hi.z), s.allZ ? 0.0 : span(s.zStart, s.zEnd),
                             s.spiralAllZ ? 0.0 : span(s.spiralZStart, s.spiralZEnd)});
    const double radius = std::min(std::fabs(hi.x), 1e300) + 1.0;
    // A V range longer than 4 pi is cut to 4 pi in its own direction: from 0 to -100 becomes 0 to
    // -4 pi. With wholeV the range is kept.
    if (!wholeV && !s.allV && std::fabs(s.vEnd - s.vStart) > 4 * M_PI)
        s.vEnd = s.vStart + (s.vEnd > s.vStart ? 4 * M_PI : -4 * M_PI);
    // A fortieth of the height plus a fortieth of the arc over 4 pi. With a height of 80 and hi.x
    // = 9 the radius is 10 and coarse is 2 + 3.14 = 5.14; a step across of 4 then becomes 5.14,
    // and a step along of 0.75 becomes 5.14 / 4 = 1.29.
    const double coarse = std::min(zSpan / 40.0 + radius * 4 * M_PI / 40.0, 1e300);
    if (!std::isfinite(coarse))
        return path;
    // A step across of 0 or less gives the fewest passes and turns: it is taken as it is.
    const double across = std::max(std::fabs(s.stepAcross), coarse);
    if (s.stepAcross > 0)
        s.stepAcross = across;
    s.stepAlong = std::max(std::fabs(s.stepAlong), across / 4);
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up as 1.0.
    if (!(s.stepAlong > 0))
        s.stepAlong = 1.0;
    s.limitRotation = 0;
    const int before = FuzzUI().MessageCount();
    if (BuildToolPath(scan, s, CncRecord, path) != 0) {
        // No pattern (direction 3) is silent; every other refusal says why.
        FUZZ_CHECK(s.direction == MS_NO_PATTERN || FuzzUI().MessageCount() > before,
                   "the raw path was refused without a message");
        path.Clear();
    }
    if (used)
        *used = s;
    return path;
}

// Answers at once, so no input waits for a person: Yes wherever Yes is offered, otherwise OK. The
// count is what the checks use to prove that a refusal was explained.
int FuzzUserInterface::MessageBox(const std::string&, const std::string& text, MsgIcon, MsgButtons buttons)
{
    ++m_count;
    m_last = text;
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? mrYes : mrOk;
}

// Does not return. The last message is printed only if one was shown since the latest FuzzInit, so
// a text left from an earlier input is not taken for a clue to this one. g_ui may still be null
// here.
void FuzzFail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "\n==== broken promise: %s\n", what);
    if (!detail.empty())
        std::fprintf(stderr, "     %s\n", detail.c_str());
    if (g_ui && g_ui->MessageCount() > g_messagesBeforeInput)
        std::fprintf(stderr, "     last message of this input: %s\n", g_ui->LastMessage().c_str());
    std::fflush(stderr);
    std::abort();
}

void FuzzInit()
{
    // Later calls only mark where the messages of the next input begin. They do not restore the
    // records; that is the work of ResetJob.
    if (g_ui) {
        g_messagesBeforeInput = g_ui->MessageCount();
        return;
    }
    g_ui = new FuzzUserInterface;
    InstallUserInterface(g_ui);
    // The writers sync every file they finish; in memory (/dev/shm) that costs nothing.
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR wins when it is set and not empty, then /dev/shm when it can be written to, then
    // /tmp.
    std::string base = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/klfuzz.XXXXXX";
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer with
    // its own terminating zero.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        FuzzFail("no private folder could be made");
    g_folder = buf.data();
    std::atexit(RemoveFolder);
    // The default, settings and view-state files lie beside the program.
    SetProgramFilePath(g_folder + "/KivoLathe");
    BuildJobState();
}

FuzzUserInterface& FuzzUI() { return *g_ui; }

std::string FuzzPath(const std::string& name) { return g_folder + "/" + name; }

void WriteFileBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        FuzzFail("the input file could not be created", path);
    if (size && std::fwrite(data, 1, size, f) != size)
        FuzzFail("the input file could not be written", path);
    if (std::fclose(f) != 0)
        FuzzFail("the input file could not be closed", path);
}

// A file that cannot be opened gives the same empty result as an empty file. A caller that must
// tell them apart needs a second test, as CheckNcProgram does with access().
std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

void ResetJob()
{
    const JobState& j = *g_job;
    CncRecord = j.tool;
    MachineDef = j.machine;
    Strategy = j.strategy;
    strategyName = j.strategyName;
    PostOptions = j.postOptions;
    Support = j.support;
    // CommitToolPath gets local copies, so whatever it does with its arguments, g_job stays intact
    // for the next reset.
    T_PATHHEADER h = j.pathHeader;
    DistrVector<DPOLARf3> p = j.path;
    CommitToolPath(h, p);
}

std::vector<uint8_t> JobSnapshot()
{
    std::vector<uint8_t> s;
    // Only the PARM base of the tool object is taken, not what Cnc adds to it. Two snapshots are
    // equal only when all records, the strategy's name and every path point agree byte for byte.
    AppendBytes(s, static_cast<const PARM*>(&CncRecord), sizeof(PARM));
    Append(s, MachineDef);
    Append(s, Strategy);
    AppendBytes(s, strategyName.data(), strategyName.size());
    Append(s, PostOptions);
    Append(s, Support);
    Append(s, PathHeader);
    for (int i = 0; i < ToolPath.Size(); ++i)
        Append(s, ToolPath.At(i));
    return s;
}

const std::vector<uint8_t>& ProjectRecordBlocks() { return *g_recordBlocks; }

void FillSmallMesh(CTriangleMesh& mesh)
{
    mesh.AddVertex(0, 0, 0);
    mesh.AddVertex(10, 0, 0);
    mesh.AddVertex(0, 10, 0);
    mesh.AddVertex(0, 0, 10);
    // A tetrahedron with its corners counter-clockwise seen from outside: face (0, 2, 1) has its
    // normal along -z, away from vertex 3.
    mesh.AddFace(0, 2, 1);
    mesh.AddFace(0, 1, 3);
    mesh.AddFace(1, 2, 3);
    mesh.AddFace(0, 3, 2);
    mesh.UpdateTriangleList();
    mesh.Translate(CVec3(5, 0, 0));
    mesh.UpdateDerivedData();
}

std::vector<uint8_t> MeshSnapshot(const CTriangleMesh& mesh)
{
    std::vector<uint8_t> s;
    Append(s, mesh.VertexCount());
    Append(s, mesh.FaceCount());
    for (int i = 0; i < mesh.VertexCount(); ++i) {
        const CVertex* v = mesh.GetVertex(i);
        Append(s, v->m_Pos);
        Append(s, v->m_Flags);
        // The length goes in ahead of the list, so faces moved from one vertex's list to the next
        // cannot give the same bytes.
        Append(s, v->m_Faces.Size());
        for (int32_t f : v->m_Faces)
            Append(s, f);
    }
    for (int f = 0; f < mesh.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c)
            Append(s, mesh.GetFaceCorner(f, c));
    AppendBytes(s, &mesh.m_Parm, sizeof(MESHPARM));
    return s;
}

void CheckMesh(const CTriangleMesh& mesh, const char* reader)
{
    const std::string who = reader;
    const int V = mesh.VertexCount(), F = mesh.FaceCount();
    FUZZ_CHECK(V > 0, who + ": an accepted mesh without vertices");
    // Counts how often each vertex is a corner, to be compared with the length of its own face
    // list below. The range test on a corner comes before the corner is used as an index here.
    std::vector<int> uses(static_cast<size_t>(V), 0);
    for (int f = 0; f < F; ++f) {
        int c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = mesh.GetFaceCorner(f, k);
            FUZZ_CHECK(c[k] >= 0 && c[k] < V, who + ": face " + std::to_string(f) + " has corner " +
                                                  std::to_string(c[k]) + " of " + std::to_string(V));
            ++uses[static_cast<size_t>(c[k])];
        }
        FUZZ_CHECK(c[0] != c[1] && c[1] != c[2] && c[0] != c[2],
                   who + ": face " + std::to_string(f) + " repeats a corner");
    }
    for (int i = 0; i < V; ++i) {
        const CVec3 p = mesh.GetVertexPos(i);
        FUZZ_CHECK(Finite(p), who + ": vertex " + std::to_string(i) + " is not finite");
        FUZZ_CHECK(Finite(mesh.TransformPoint(p)), who + ": placed vertex " + std::to_string(i) + " is not finite");
        const CIndexList& list = mesh.GetVertex(i)->GetFaceList();
        // Together these tests prove the list exact. It ascends strictly, so no face is named
        // twice; each face named uses the vertex; and the length equals the number of uses, so
        // none is left out. In the mesh of FillSmallMesh, vertex 0 must list faces 0, 1 and 3.
        FUZZ_CHECK(list.Size() == uses[static_cast<size_t>(i)],
                   who + ": face list of vertex " + std::to_string(i) + " holds " + std::to_string(list.Size()) +
                       " faces, the vertex is a corner of " + std::to_string(uses[static_cast<size_t>(i)]));
        int32_t prev = -1;
        for (int32_t f : list) {
            FUZZ_CHECK(f > prev && f < F, who + ": face list of vertex " + std::to_string(i) + " is not ascending in range");
            prev = f;
            const bool corner = mesh.GetFaceCorner(f, 0) == i || mesh.GetFaceCorner(f, 1) == i ||
                                mesh.GetFaceCorner(f, 2) == i;
            FUZZ_CHECK(corner, who + ": face list of vertex " + std::to_string(i) + " names face " +
                                   std::to_string(f) + ", which does not use it");
        }
    }
    FUZZ_CHECK(Finite(mesh.GetBoxMin()) && Finite(mesh.GetBoxMax()), who + ": the box is not finite");
    if (mesh.m_Parm.CylBoxOn) {
        const CVec3 lo = mesh.GetCylBoxMin(), hi = mesh.GetCylBoxMax();
        FUZZ_CHECK(Finite(lo) && Finite(hi), who + ": the cylinder box is not finite: radius " + Num(hi.x) +
                                                 ", z " + Num(lo.z) + " to " + Num(hi.z));
    }
}

// Writes the path as an NC program and returns its text, or an empty string when the path is empty
// or the writer refuses it. A refusal must show a message and leave no file.
std::string CheckNcProgram(const CTriangleMesh* scan, const DistrVector<DPOLARf3>& path)
{
    if (path.Size() == 0)
        return std::string();
    // The texts of the records go into the program as they are; they are left out here so that
    // only the numbers the writer makes are looked at.
    auto tool = std::make_unique<Cnc>(CncRecord);
    tool->headText[0] = '\0';
    tool->tailText[0] = '\0';
    T_STRATEGY strategy = Strategy;
    strategy.layerText[0] = '\0';
    // PostOptions is a global, so it is saved here and put back right after the writer ends,
    // before any return. With askComment at 0 and the comment empty, the program text depends on
    // neither.
    const T_PPOPTIONS options = PostOptions;
    PostOptions.askComment = 0;
    PostOptions.comment[0] = '\0';

    const std::string out = FuzzPath("program.nc");
    // Removes the program of an earlier call; otherwise it would look like a file left behind by a
    // refusal.
    std::remove(out.c_str());
    DistrVector<DPOLARf3> work = path;
    const int before = FuzzUI().MessageCount();
    int r = OpenNcProgram(scan, strategy, *tool, out);
    if (r == 0)
        r = PostProcessToolPath(work);
    if (r == 0)
        r = CloseNcProgram();
    PostOptions = options;
    if (r != 0) {
        FUZZ_CHECK(FuzzUI().MessageCount() > before, "the NC program was refused without a message");
        FUZZ_CHECK(ReadFileBytes(out).empty() && access(out.c_str(), F_OK) != 0,
                   "a refused NC program left a file behind");
        return std::string();
    }
    std::vector<uint8_t> text = ReadFileBytes(out);
    std::string lower(text.begin(), text.end());
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The search finds these letters anywhere, even inside a word, which is why the free texts
    // were emptied above. Lowering the case keeps every offset, so the line shown is cut from the
    // original text.
    for (const char* bad : {"inf", "nan"}) {
        const size_t at = lower.find(bad);
        if (at != std::string::npos) {
            const size_t from = lower.rfind('\n', at);
            const size_t to = lower.find('\n', at);
            const size_t b = from == std::string::npos ? 0 : from + 1;
            FuzzFail("the NC program holds a number that is not finite",
                     std::string(text.begin() + static_cast<long>(b),
                                 text.begin() + static_cast<long>(to == std::string::npos ? text.size() : to)));
        }
    }
    return std::string(text.begin(), text.end());
}

// "X1.5E-7" fails: 5 stands before the E, and a sign and 7 follow. "G1 E5" passes, because a space
// stands before the E. The loop bounds guarantee a character on either side of i; only the one
// after a sign needs its own range test.
void CheckPlainDecimals(const std::string& program)
{
    // A number's exponent: a digit followed by "E" or "e", an optional sign and a digit.
    for (size_t i = 1; i + 1 < program.size(); ++i) {
        if (program[i] != 'E' && program[i] != 'e')
            continue;
        if (!std::isdigit(static_cast<unsigned char>(program[i - 1])))
            continue;
        size_t k = i + 1;
        if (program[k] == '+' || program[k] == '-')
            ++k;
        if (k >= program.size() || !std::isdigit(static_cast<unsigned char>(program[k])))
            continue;
        const size_t from = program.rfind('\n', i);
        const size_t to = program.find('\n', i);
        const size_t b = from == std::string::npos ? 0 : from + 1;
        FuzzFail("the NC program holds a number with an exponent",
                 program.substr(b, (to == std::string::npos ? program.size() : to) - b));
    }
}

// Reads the file as a project and checks whichever way it goes. A refusal must show a message and
// leave the records untouched; with mustAccept it is itself a failure. An accepted project
// replaces the current job, which stays that way on return.
void CheckProjectFile(const std::string& path, bool mustAccept)
{
    const std::vector<uint8_t> before = JobSnapshot();
    const int messages = FuzzUI().MessageCount();
    ProjectBlocks b;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr, path);
    const bool ok = ReadProjectBlocks(f, path, b);
    std::fclose(f);
    if (!ok) {
        FUZZ_CHECK(!mustAccept, "a project the program saved itself was refused");
        FUZZ_CHECK(FuzzUI().MessageCount() > messages, "a project was refused without a message");
        FUZZ_CHECK(JobSnapshot() == before, "a refused project changed the job's records");
        return;
    }

    // The whole file was read: it becomes the job, and the supports are placed on its scan.
    CommitProjectRecords(b);
    std::unique_ptr<CTriangleMesh> scan = std::move(b.scan);
    UpdateSupports(scan.get());
    CheckMesh(*scan, "project mesh block");
    // Each of these checks returns null when the record is in order, otherwise the text of what is
    // wrong with it.
    if (const char* why = CheckToolRecord(CncRecord))
        FuzzFail("an accepted project holds a tool record that fails its own check", why);
    if (const char* why = CheckMachine(MachineDef))
        FuzzFail("an accepted project holds a machine record that fails its own check", why);
    if (const char* why = CheckStrategy(Strategy))
        FuzzFail("an accepted project holds a strategy that fails its own check", why);
    if (const char* why = CheckPostOptions(PostOptions))
        FuzzFail("an accepted project holds post-processor options that fail their own check", why);
    if (const char* why = CheckSupportBlock(Support))
        FuzzFail("an accepted project holds a support block that fails its own check", why);
    FUZZ_CHECK(PathHeader.calculated <= 1, "calculated byte");
    FUZZ_CHECK(PathHeader.pointCount == ToolPath.Size(), "point count of the path header");
    for (int i = 0; i < ToolPath.Size(); ++i) {
        const DPOLARf3 p = ToolPath.At(i);
        FUZZ_CHECK(std::isfinite(p.V) && std::isfinite(p.R) && std::isfinite(p.Z),
                   "path point " + std::to_string(i) + " is not finite");
    }

    // Saved and reopened, it is the same document; saved again, the same bytes.
    const std::vector<uint8_t> job = JobSnapshot();
    const std::vector<uint8_t> mesh = MeshSnapshot(*scan);
    const std::string first = FuzzPath("first.LPJ"), second = FuzzPath("second.LPJ");
    // The first round saves the job, rereads it, commits it and takes over the reread scan. The
    // second round saves that reread state and stops, so comparing the two files shows whether a
    // save and a reload lose or alter anything.
    for (const std::string* name : {&first, &second}) {
        std::FILE* w = std::fopen(name->c_str(), "wb");
        FUZZ_CHECK(w != nullptr, *name);
        bool reported = false;
        FUZZ_CHECK(WriteProjectBlocks(w, *scan, reported), "an accepted project could not be saved");
        FUZZ_CHECK(std::fclose(w) == 0, *name);
        if (name == &second)
            break;
        ProjectBlocks again;
        std::FILE* r = std::fopen(first.c_str(), "rb");
        const int m = FuzzUI().MessageCount();
        const bool reread = ReadProjectBlocks(r, first, again);
        std::fclose(r);
        FUZZ_CHECK(reread, "a saved project does not reopen");
        FUZZ_CHECK(FuzzUI().MessageCount() == m, "reopening a saved project showed a message");
        CommitProjectRecords(again);
        UpdateSupports(again.scan.get());
        FUZZ_CHECK(JobSnapshot() == job, "a saved and reopened project has other records or another path");
        FUZZ_CHECK(MeshSnapshot(*again.scan) == mesh, "a saved and reopened project has another scan");
        scan = std::move(again.scan);
    }
    FUZZ_CHECK(ReadFileBytes(first) == ReadFileBytes(second), "saving a reopened project gives other bytes");

    // The NC programs of the stored path (when it is a calculated one) and of the raw path.
    if (PathHeader.calculated)
        CheckNcProgram(scan.get(), ToolPath);
    CheckNcProgram(scan.get(), CoarseRawPath(*scan));
}

void CheckScanInProject(CTriangleMesh& scan)
{
    // As after an import: the raw path of the new scan and the supports placed on it, then save,
    // reopen and write.
    UpdateSupports(&scan);
    DistrVector<DPOLARf3> raw = CoarseRawPath(scan);
    T_PATHHEADER header = PathHeader;
    // Marks the path as a raw one, not a calculated one. The count is set from the same path,
    // since the header and its points are committed together.
    header.calculated = 0;
    header.pointCount = raw.Size();
    CommitToolPath(header, raw);
    const std::string name = FuzzPath("scan.LPJ");
    std::FILE* w = std::fopen(name.c_str(), "wb");
    FUZZ_CHECK(w != nullptr, name);
    bool reported = false;
    FUZZ_CHECK(WriteProjectBlocks(w, scan, reported), "a project with an accepted scan could not be saved");
    FUZZ_CHECK(std::fclose(w) == 0, name);
    // The program wrote this file itself, so a refusal to read it back counts as a failure.
    CheckProjectFile(name, true);
}
