// The tool-path store: the path block of the project file against hand-made bytes, round trips,
// a table of damaged blocks, and the "Delete tool path" button following the calculated byte.
#include "lathe/Pathlib.h"

#include "RecordTestKit.h"
#include "core/SafeFile.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Checks the tool-path store by writing it to temporary streams, reading it back and comparing raw
// bytes, with HandBlock as the independent picture of the format. The tests share the globals
// ToolPath and PathHeader, which the PathStore fixture empties before and after each one.
// SaveToBytes and LoadFromBytes carry the store to and from byte vectors, and damaged, cut or
// unwritable streams must give result 1. RecordButton logs the button states here, so the order of
// the calls can be checked too.
std::vector<bool> buttonCalls;
void RecordButton(bool enabled) { buttonCalls.push_back(enabled); }

class PathStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Hooked before the first clear, so that the button call made by ClearToolPath reaches the
        // recorder and not the previous hook.
        m_oldHook = SetToolPathButtonHook(RecordButton);
        ClearToolPath();
        std::memset(PathHeader.reserved, 0, sizeof PathHeader.reserved);
        // Emptied last, because the clear above has already logged a call; a test thus starts with
        // no entries.
        buttonCalls.clear();
    }
    void TearDown() override
    {
        ClearToolPath();
        std::memset(PathHeader.reserved, 0, sizeof PathHeader.reserved);
        // Put back only after the clear, whose button call must still go to the recorder.
        SetToolPathButtonHook(m_oldHook);
    }

    // Appends to whatever the path holds, with i starting at 0 again. Point 3, for example, gets V
    // 0.003, R 53, Z -9 and a pass start, since 3 is a multiple of 3.
    static void Fill(int n)
    {
        for (int i = 0; i < n; ++i)
            ToolPath.PushBack(DPOLARf3{0.001 * i, 50.0 + i % 7, -3.0 * i,
                                       static_cast<unsigned char>(i % 3 == 0 ? DP_PASS_START : DP_PASS_END)});
    }

    // The block of a three-point path, made by hand: header (count, calculated, reserved with a
    // pattern), then V, R, Z and flags of each point.
    static Bytes HandBlock(int32_t count = 3, uint8_t calculated = 1)
    {
        // The header takes 4 + 1 + 2000 = 2005 bytes and a point three doubles and a flag byte, 25
        // in all, without padding. The whole block is 2080 bytes.
        Bytes b(2005 + 3 * 25, 0);
        PutInt(b, 0, count);
        b[4] = calculated;
        // The values run 1, 8, 15 and so on, wrapping at 256, so reserved bytes shifted by one
        // place would not compare equal.
        for (int k = 0; k < 2000; ++k) b[5 + k] = static_cast<unsigned char>(k * 7 + 1);
        // Three points are written whatever count says, which lets a test claim more or fewer
        // points than the data holds.
        for (int i = 0; i < 3; ++i) {
            const std::size_t at = 2005 + 25 * i;
            PutDouble(b, at, 0.5 * i);
            PutDouble(b, at + 8, 40.0 + i);
            PutDouble(b, at + 16, -10.0 * i);
            b[at + 24] = static_cast<unsigned char>(i == 0 ? 0x09 : 0x08);
        }
        return b;
    }

    ToolPathButtonHook m_oldHook = nullptr;
};

// Saves the store from the start of a fresh file, so the end position is the block size. The
// checks are EXPECT because ASSERT needs a function that returns void.
Bytes SaveToBytes()
{
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(SaveToolPath(f), 0);
    const long size = std::ftell(f);
    std::rewind(f);
    Bytes b(static_cast<std::size_t>(size));
    if (size > 0) {
        EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
    }
    std::fclose(f);
    return b;
}

int LoadFromBytes(const Bytes& b, long long* leftOver = nullptr)
{
    std::FILE* f = MemoryFile(b);
    EXPECT_NE(f, nullptr);
    const int r = LoadToolPath(f);
    // Measured before the close: it tells how far the load has read.
    if (leftOver) *leftOver = RemainingBytes(f);
    std::fclose(f);
    return r;
}

TEST_F(PathStore, EmptyPathIsTheHeaderAloneAndKeepsTheCalculatedByte)
{
    SetToolPathPresent();
    const Bytes b = SaveToBytes();
    ASSERT_EQ(b.size(), 2005u);
    EXPECT_EQ(GetInt(b, 0), 0);
    EXPECT_EQ(b[4], 1);

    // Resets the calculated byte, so that only the load can set it again below.
    ClearToolPath();
    EXPECT_FALSE(IsToolPathPresent());
    long long left = -1;
    EXPECT_EQ(LoadFromBytes(b, &left), 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(ToolPath.Size(), 0);
    EXPECT_TRUE(IsToolPathPresent());
}

TEST_F(PathStore, BlockMatchesHandMadeBytesBothWays)
{
    const Bytes hand = HandBlock();
    ASSERT_EQ(LoadFromBytes(hand), 0);
    ASSERT_EQ(ToolPath.Size(), 3);
    EXPECT_TRUE(IsToolPathPresent());
    for (int i = 0; i < 3; ++i) {
        // The unary plus gives EXPECT_EQ a temporary copy of the double instead of a reference to
        // the member itself.
        EXPECT_EQ(+ToolPath[i].V, 0.5 * i);
        EXPECT_EQ(+ToolPath[i].R, 40.0 + i);
        EXPECT_EQ(+ToolPath[i].Z, -10.0 * i);
        EXPECT_EQ(ToolPath[i].flags, i == 0 ? 0x09 : 0x08);
    }
    // The reserved bytes come back unchanged and the count is refreshed from the path.
    EXPECT_EQ(SaveToBytes(), hand);
}

TEST_F(PathStore, RoundTripOverChunkBordersKeepsEveryByte)
{
    Fill(7001); // three chunks of 3000, the last one partly filled
    for (int k = 0; k < 2000; ++k) PathHeader.reserved[k] = static_cast<uint8_t>(255 - k % 256);
    SetToolPathPresent();
    const Bytes b = SaveToBytes();
    ASSERT_EQ(b.size(), 2005u + 25u * 7001u);
    EXPECT_EQ(GetInt(b, 0), 7001);
    // Offset 16 inside a point is Z, after V and R; point 6999 is the last but one.
    EXPECT_EQ(GetDouble(b, 2005 + 25 * 6999 + 16), -3.0 * 6999);
    EXPECT_EQ(b[2005 + 25 * 6999 + 24], DP_PASS_START); // 6999 is a multiple of 3

    // Path and reserved bytes are both wiped, so the equality at the end can come only from the
    // load.
    ClearToolPath();
    std::memset(PathHeader.reserved, 0, sizeof PathHeader.reserved);
    ASSERT_EQ(LoadFromBytes(b), 0);
    ASSERT_EQ(ToolPath.Size(), 7001);
    EXPECT_EQ(PathHeader.reserved[1999], static_cast<uint8_t>(255 - 1999 % 256));
    EXPECT_EQ(SaveToBytes(), b);
}

TEST_F(PathStore, LoadReadsOnlyItsBlock)
{
    Bytes b = HandBlock();
    b.push_back(0xAB); // the next block of the file
    long long left = -1;
    ASSERT_EQ(LoadFromBytes(b, &left), 0);
    EXPECT_EQ(left, 1);
}

struct Damage {
    const char* what;
    void (*apply)(Bytes&);
    const char* messagePart;
};

TEST_F(PathStore, DamagedBlocksAreRefusedAndLeaveAnEmptyUncalculatedPath)
{
    // Each row breaks one thing in a good block. A count of 4 needs 100 bytes of points where 75
    // follow; 0x7fffffff points need 53687091175 bytes, more than 32 bits can hold.
    const Damage table[] = {
        {"count one beyond the data", [](Bytes& b) { PutInt(b, 0, 4); }, "bytes follow"},
        {"count far beyond the data", [](Bytes& b) { PutInt(b, 0, 0x7fffffff); }, "bytes follow"},
        {"count -1", [](Bytes& b) { PutInt(b, 0, -1); }, "-1 points"},
        {"count most negative", [](Bytes& b) { PutInt(b, 0, std::numeric_limits<int32_t>::min()); }, "points"},
        {"calculated byte 2", [](Bytes& b) { b[4] = 2; }, "calculated"},
        {"V of point 0 NaN", [](Bytes& b) { PutDouble(b, 2005, std::nan("")); }, "point 0 is not a finite"},
        {"R of point 1 infinite", [](Bytes& b) { PutDouble(b, 2005 + 25 + 8, HUGE_VAL); }, "point 1 is not a finite"},
        {"Z of point 2 -infinite", [](Bytes& b) { PutDouble(b, 2005 + 50 + 16, -HUGE_VAL); }, "point 2 is not a finite"},
    };
    for (const Damage& d : table) {
        SCOPED_TRACE(d.what);
        // Start from a calculated path with reserved bytes of its own.
        ClearToolPath();
        // Five points against three in the block: neither the old path nor a partly read one could
        // pass for the empty path expected.
        Fill(5);
        SetToolPathPresent();
        PathHeader.reserved[0] = 0x5A;
        // Drops the call from SetToolPathPresent, so the log shows only what the load reports.
        buttonCalls.clear();

        Bytes b = HandBlock();
        d.apply(b);
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        EXPECT_EQ(LoadFromBytes(b), 1);
        EXPECT_EQ(ToolPath.Size(), 0);
        EXPECT_FALSE(IsToolPathPresent());
        // A refused block must not bring in its header either: the hand block has 1 in this place.
        EXPECT_EQ(PathHeader.reserved[0], 0x5A);
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_NE(ui.LastMessage().find(d.messagePart), std::string::npos) << ui.LastMessage();
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(buttonCalls.empty());
        EXPECT_FALSE(buttonCalls.back());
    }
}

TEST_F(PathStore, EveryTruncationIsRefused)
{
    const Bytes whole = HandBlock();
    // Lengths 0 to 2004 end inside the header, 2005 to 2079 inside the points. Even an empty file
    // counts as cut.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        ClearToolPath();
        Fill(2);
        SetToolPathPresent();
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        EXPECT_EQ(LoadFromBytes(cut), 1);
        EXPECT_EQ(ToolPath.Size(), 0);
        EXPECT_FALSE(IsToolPathPresent());
        EXPECT_EQ(ui.Messages().size(), 1u);
    }
}

// From a stream whose size cannot be told (a pipe) the count cannot be checked in advance; the
// points are then read one block at a time and the end of the data is still found.
TEST_F(PathStore, TruncatedPipeIsRefused)
{
    const Bytes whole = HandBlock();
    // The cuts fall before the first point, one byte short of its end, and exactly after the
    // second point.
    for (std::size_t n : {std::size_t(2005), std::size_t(2005 + 24), std::size_t(2005 + 50)}) {
        SCOPED_TRACE(n);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], whole.data(), n), static_cast<ssize_t>(n));
        // Without this close the reader would wait for more bytes instead of meeting the end of
        // the data.
        close(fds[1]);
        std::FILE* f = fdopen(fds[0], "rb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(RemainingBytes(f), -1);
        Fill(2);
        ScriptedUserInterface ui;
        ui.ExpectMessage("ends inside its tool path block");
        EXPECT_EQ(LoadToolPath(f), 1);
        std::fclose(f);
        EXPECT_EQ(ToolPath.Size(), 0);
    }
}

TEST_F(PathStore, BlockReaderLeavesItsTargetsUntouchedOnFailure)
{
    T_PATHHEADER h{};
    h.calculated = 1;
    h.reserved[3] = 9;
    DistrVector<DPOLARf3> path;
    path.PushBack(DPOLARf3{1, 2, 3, DP_PASS_START});

    Bytes b = HandBlock();
    // The NaN sits in the second point, so a reader that filled its target directly would already
    // have replaced the first.
    PutDouble(b, 2005 + 25 + 16, std::nan(""));
    {
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        std::FILE* f = MemoryFile(b);
        EXPECT_EQ(ReadToolPathBlock(f, h, path), 1);
        std::fclose(f);
    }
    EXPECT_EQ(h.calculated, 1);
    EXPECT_EQ(h.reserved[3], 9);
    ASSERT_EQ(path.Size(), 1);
    EXPECT_EQ(+path[0].Z, 3.0);

    // The store is not touched by the block reader, whole or not.
    Fill(4);
    std::FILE* f = MemoryFile(HandBlock(3, 0));
    EXPECT_EQ(ReadToolPathBlock(f, h, path), 0);
    std::fclose(f);
    EXPECT_EQ(path.Size(), 3);
    EXPECT_EQ(h.calculated, 0);
    EXPECT_EQ(ToolPath.Size(), 4);

    // The two paths are exchanged: three points go into the store and its four come back.
    CommitToolPath(h, path);
    EXPECT_EQ(ToolPath.Size(), 3);
    EXPECT_EQ(path.Size(), 4); // the old points, for the caller to drop
    EXPECT_FALSE(IsToolPathPresent());
}

TEST_F(PathStore, ButtonFollowsTheCalculatedByte)
{
    SetToolPathPresent();
    ClearToolPath();
    InitToolPathStore();
    ASSERT_EQ(LoadFromBytes(HandBlock(3, 1)), 0);
    ASSERT_EQ(LoadFromBytes(HandBlock(3, 0)), 0);
    FreeToolPathStore();
    // In order: present, clear, init, load with 1, load with 0, free. Each load reports exactly
    // once, with its final state.
    EXPECT_EQ(buttonCalls, (std::vector<bool>{true, false, false, true, false, false}));
}

TEST_F(PathStore, ClearFreesEveryChunk)
{
    Fill(6500);
    SetToolPathPresent();
    ClearToolPath();
    EXPECT_EQ(ToolPath.Size(), 0);
    // The size alone could be 0 with the memory still held, so the chunks are counted as well.
    EXPECT_EQ(ToolPath.ChunkCount(), 0);
    EXPECT_FALSE(IsToolPathPresent());
}

TEST_F(PathStore, FailedWriteIsReported)
{
    Fill(10);
    std::FILE* f = std::fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    // Unbuffered, because the 2255 bytes could otherwise wait in the stream buffer and fail only
    // at the close, after SaveToolPath has returned.
    std::setvbuf(f, nullptr, _IONBF, 0);
    ScriptedUserInterface ui;
    ui.ExpectMessage("Can't write the tool path");
    EXPECT_EQ(SaveToolPath(f), 1);
    std::fclose(f);
    // A failed save leaves the path in memory as it was.
    EXPECT_EQ(ToolPath.Size(), 10);
}

TEST_F(PathStore, ShortWriteOfAPointIsReported)
{
    Fill(5000);
    // Room for the header and some points, not for all of them.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::setvbuf(f, nullptr, _IONBF, 0);
    int r = 0;
    {
        // The limit is 39505 bytes, the header and 1500 points, while the full block needs 127005.
        // The inner scope ends the limit before the file is closed.
        FileSizeLimit limit(2005 + 25 * 1500);
        ScriptedUserInterface ui;
        ui.ExpectMessage("Can't write the tool path");
        r = SaveToolPath(f);
    }
    std::fclose(f);
    EXPECT_EQ(r, 1);
}

} // namespace
