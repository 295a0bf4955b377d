#pragma once
// Helpers of the text mesh file tests (OBJ, PLY): a temporary folder, file bytes, the faces of a
// mesh as corner positions (independent of the vertex order), a refused read and a file size
// limit for failing writes.

#include "TriMesh/CTriangleMesh.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace meshfile {

namespace fs = std::filesystem;

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string t = (fs::temp_directory_path() / "kl_meshfile_XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    size_t Count() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
};

inline std::string ReadBytes(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using Point = std::array<double, 3>;
using Triangle = std::array<Point, 3>;   // corners in the face's order

// Every face as its three corner positions (object coordinates), each face rotated so that its
// smallest corner comes first (orientation kept), the list sorted: equal for meshes that hold the
// same triangles whatever the order of their vertices and faces.
inline std::vector<Triangle> Triangles(const CTriangleMesh& mesh)
{
    std::vector<Triangle> out;
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        Triangle t;
        for (int c = 0; c < 3; ++c) {
            const CVec3 p = mesh.GetFaceVertexPos(f, c);
            t[c] = {p.x, p.y, p.z};
        }
        const int m = static_cast<int>(std::min_element(t.begin(), t.end()) - t.begin());
        std::rotate(t.begin(), t.begin() + m, t.end());
        out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<Triangle> Sorted(std::vector<Triangle> v)
{
    for (Triangle& t : v) {
        const int m = static_cast<int>(std::min_element(t.begin(), t.end()) - t.begin());
        std::rotate(t.begin(), t.begin() + m, t.end());
    }
    std::sort(v.begin(), v.end());
    return v;
}

// A mesh as the import prepares it, with a placement that a refused read must leave alone.
struct TargetMesh {
    CTriangleMesh mesh;
    TargetMesh()
    {
        mesh.EnableCylinderBox();
        mesh.Translate(CVec3(1.0, 2.0, 3.0));
        mesh.SetDirection(CVec3(0.0, 1.0, 0.0));
    }
    // True when the mesh is still exactly as prepared: empty, its header unchanged.
    ::testing::AssertionResult Untouched() const
    {
        TargetMesh fresh;
        if (mesh.VertexCount() != 0 || mesh.FaceCount() != 0)
            return ::testing::AssertionFailure() << mesh.VertexCount() << " vertices and " << mesh.FaceCount()
                                                 << " faces left behind";
        if (std::memcmp(&mesh.m_Parm, &fresh.mesh.m_Parm, sizeof(MESHPARM)) != 0)
            return ::testing::AssertionFailure() << "the header was changed";
        return ::testing::AssertionSuccess();
    }
};

// Reads the file with load into a prepared mesh and expects the refusal: result 1, exactly one
// message that contains messagePart, the progress bar hidden, the mesh untouched.
inline void ExpectRefused(const std::function<int(const std::string&, CTriangleMesh*)>& load,
                          const std::string& file, const std::string& messagePart)
{
    ScriptedUserInterface ui;
    ui.AllowAnyMessage();
    TargetMesh target;
    EXPECT_EQ(load(file, &target.mesh), 1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_NE(ui.Messages()[0].text.find(messagePart), std::string::npos)
        << "message: " << ui.Messages()[0].text.substr(0, 300) << "\nexpected part: " << messagePart;
    EXPECT_FALSE(ui.ProgressVisible());
    EXPECT_TRUE(target.Untouched());
}

// RLIMIT_FSIZE for the time of a test: writes past the limit fail (SIGXFSZ ignored).
struct FileSizeLimit {
    rlimit saved{};
    void (*oldHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
};

} // namespace meshfile
