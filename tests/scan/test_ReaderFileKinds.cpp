// Every scan and mesh reader reads only regular files: a folder, a device that never ends
// (/dev/zero) and a pipe that nobody writes to are refused at once with one clear message, and
// the mesh stays as it was. Each read runs in a child process with a time limit, so a reader
// that would wait or read for ever fails the test instead of stopping it.
#include "TriMesh/CTriangleMesh.h"
#include "scan/Cylscan.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"
#include "scan/Scanfile.h"
#include "scan/Stl.h"
#include "tests/scan/MeshWriters.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

using Reader = std::function<int(CTriangleMesh&, const std::string&)>;

} // namespace

TEST(ReaderFileKinds, FoldersDevicesAndPipesAreRefusedAtOnce)
{
    TempFolder dir;
    const std::string fifo = (dir.path / "scan.stl").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir.path / "folder.obj").string();
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    const std::pair<const char*, Reader> readers[] = {
        {"STL", [](CTriangleMesh& m, const std::string& f) { return LoadSTLFile(&m, f); }},
        {"STL ASCII", [](CTriangleMesh& m, const std::string& f) { return LoadSTLAscii(&m, f); }},
        {"STL binary", [](CTriangleMesh& m, const std::string& f) { return LoadSTLBinary(&m, f); }},
        {"OBJ", [](CTriangleMesh& m, const std::string& f) { return LoadObjFile(f, &m); }},
        {"PLY", [](CTriangleMesh& m, const std::string& f) { return LoadPlyFile(f, &m); }},
        {"CYL", [](CTriangleMesh& m, const std::string& f) { return LoadCylScan(m, f); }},
        {"ZYL", [](CTriangleMesh& m, const std::string& f) { return LoadZylScan(m, f); }},
        {"relief", [](CTriangleMesh& m, const std::string& f) { return LoadReliefScan(m, f); }},
    };
    for (const std::string& file : {std::string("/dev/zero"), fifo, folder}) {
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(std::string(name) + " of " + file);
            const int code = RunInChild([&read, &file] {
                ScriptedUserInterface ui;
                ui.AllowAnyMessage();
                CTriangleMesh mesh;
                BuildCube(mesh, CVec3(0, 0, 0), CVec3(1, 2, 3));
                if (read(mesh, file) != 1)
                    return 10;
                if (ui.Messages().size() != 1)
                    return 11;
                if (ui.Messages()[0].text != "\"" + file + "\" is not a regular file (it is a folder, a device or a pipe) and can't be read.")
                    return 12;
                if (mesh.VertexCount() != 8 || mesh.FaceCount() != 12 || ui.ProgressVisible())
                    return 13;
                return 0;
            });
            EXPECT_EQ(code, 0) << "-1: the reader did not return; 10: not refused; 11: not one message; "
                                  "12: another message; 13: the mesh changed";
        }
        // The binary test reads nothing of it: no pipe or device is taken for an ASCII file.
        EXPECT_EQ(RunInChild([&file] { return IsBinarySTL(file) ? 0 : 1; }), 0) << file;
    }
}

// The mesh writers write only over regular files: a folder, a pipe (whose open would wait for a
// reader for ever), a device or a loop of links is refused with its own message before anything
// is opened; the target stays as it was and no temporary file is left.
TEST(WriterFileKinds, FoldersDevicesPipesAndLinkLoopsAreRefused)
{
    CTriangleMesh mesh;
    BuildCube(mesh, CVec3(0, 0, 0), CVec3(1, 2, 3));
    for (const MeshWriter& w : MeshWriters()) {
        SCOPED_TRACE(w.name);
        TempFolder dir;
        NotRegularTargets targets(dir.path, w.extension);
        targets.ExpectEachRefused([&](const NotRegularTargets::Target& t, ScriptedUserInterface& ui) {
            const int result = w.write(mesh, t.path);
            EXPECT_FALSE(ui.ProgressVisible());
            EXPECT_EQ(dir.Count(), targets.Entries());
            return result;
        });
    }
}
