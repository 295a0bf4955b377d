// The view record, its defaults, the view-state file and the copy-back of saved views.

#include "appstate/VIEW.h"
#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "core/Diverse.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian writers and readers for the hand-made fixtures.
template <class T>
void Put(Bytes& b, size_t offset, T value)
{
    // The value's bytes are copied as they lie in memory, so the type must be trivially copyable.
    // Callers name T themselves because a plain literal would choose it wrongly: a 2 meant for a
    // one-byte flag would be written as four bytes and spill into the next fields. Bounds are not
    // checked, so offset plus size must stay within b.
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(b.data() + offset, &value, sizeof value);
}
// Copying into a local allows offsets that are no multiple of the type's size, such as the int32
// at 85 or the double at 490, where reading through a cast pointer would be misaligned.
template <class T>
T Get(const Bytes& b, size_t offset)
{
    T value;
    std::memcpy(&value, b.data() + offset, sizeof value);
    return value;
}
// Takes the image of the whole record, reserved bytes included, so that comparing two results also
// finds changes in bytes no named check looks at.
Bytes RecordBytes(const VIEW& v)
{
    Bytes b(sizeof(VIEW));
    std::memcpy(b.data(), &v, sizeof(VIEW));
    return b;
}

// The text is 54 characters long and is stored with its closing zero from offset 5, so it fills
// offsets 5 to 58 and the zero lies at 59.
const std::string kHeader = "\nVelmarix (C) 1989-2010 - View INFO-file Version 10.0\n";

// A valid view-state image built byte by byte from the documented offsets, with a pattern in
// every byte that no rule touches.
Bytes MakeFixture()
{
    // 3243 bytes is the one length the reader takes; the tests below expect the written record to
    // be exactly as long.
    Bytes b(3243);
    // The pattern starts 3, 10, 17 and wraps within a byte: index 37 gives 262, stored as 6.
    // Because 7 is odd, values repeat only after 256 bytes, so a field read a few bytes off shows
    // up as a wrong value.
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
    // Five bytes, not four: the closing zero of the magic is checked too, as the "magic without
    // zero" case shows.
    std::memcpy(b.data() + 0, "INFO", 5);
    std::memcpy(b.data() + 5, kHeader.c_str(), kHeader.size() + 1);
    Put<int32_t>(b, 85, 2);
    // 33 bytes are the 32 characters of the version text and its zero; without the zero the string
    // would run on into the pattern.
    std::memcpy(b.data() + 89, "4.5 (Compatibility Profile) Mesa", 33);
    Put<uint8_t>(b, 254, 2);        // maximised
    Put<int32_t>(b, 255, 1024);     // width
    Put<int32_t>(b, 259, 700);      // height
    Put<int32_t>(b, 263, -20);      // left
    Put<int32_t>(b, 267, 35);       // top
    Put<int32_t>(b, 271, 2);        // outline
    // These are one-byte flags, and the pattern would leave values such as 143 at offset 276. The
    // loop must come before the write to 282, which it would otherwise clear again.
    for (size_t o = 275; o <= 283; ++o)
        Put<uint8_t>(b, o, 0);
    Put<uint8_t>(b, 282, 1);        // dynamic rendering
    Put<double>(b, 284, 50.0);      // grid major
    Put<double>(b, 292, 5.0);       // grid minor
    Put<float>(b, 300, 75.0f);      // axis length
    // Only 0 and 1 are accepted here. The pattern byte at 307 would be 104 and would get the whole
    // image refused, so this write is needed for a valid fixture.
    Put<uint8_t>(b, 307, 0);        // parallel
    Put<uint8_t>(b, 309, 0);
    Put<uint8_t>(b, 310, 1);
    Put<double>(b, 490, 0.25);      // background red
    // A colour is a run of doubles, so component i lies 8 * i bytes after its start: blue is index
    // 2 and lands at 594 + 16 = 610, alpha is index 3 and lies 24 bytes in.
    Put<double>(b, 594 + 16, 0.125); // scan blue
    Put<double>(b, 818 + 24, 0.75); // grid alpha
    // The camera is twelve doubles in a row: three vectors, then field of view, near and far. They
    // take 96 bytes from 850, so the viewport starts at 946.
    Put<double>(b, 850 + 0, 1.0);   // eye
    Put<double>(b, 850 + 8, -2.0);
    Put<double>(b, 850 + 16, 3.0);
    Put<double>(b, 850 + 24, 4.0);  // target
    Put<double>(b, 850 + 32, 5.0);
    Put<double>(b, 850 + 40, 6.0);
    Put<double>(b, 850 + 48, 0.0);  // up
    Put<double>(b, 850 + 56, 0.0);
    Put<double>(b, 850 + 64, 1.0);
    Put<double>(b, 850 + 72, 7.5);  // fov
    Put<double>(b, 850 + 80, 10.0); // near
    Put<double>(b, 850 + 88, 900.0); // far
    // The viewport is made of int32 values, so 8 bytes in is index 2, the width.
    Put<int32_t>(b, 946 + 8, 640);  // viewport width
    Put<uint8_t>(b, 1231, 0);       // left-button scheme
    Put<int32_t>(b, 1232, 1);       // wheel factor
    Put<int32_t>(b, 1236, 7425);    // smooth
    Put<uint8_t>(b, 1241, 1);       // rawstock
    Put<uint8_t>(b, 1242, 0);
    Put<uint8_t>(b, 1243, 0);       // fast rendering off
    return b;
}

// Gives each test a folder of its own, points the program path and view file name into it and
// clears the global record. Tests then place bytes with WriteFile, call the reader or writer, and
// compare either the record or what ReadFile returns.
class ViewFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name together keep test processes running at the same time
        // out of each other's folder.
        m_dir = fs::temp_directory_path() / ("kl_view_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off may have left a folder of the same name. Leftovers would upset the
        // tests that count the folder's entries.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The path names the program, not a folder: its last part is dropped and the view file
        // name is put in its place.
        SetProgramFilePath((m_dir / "KivoLathe").string());
        SetViewFileName("KivoLathe.INF");
        // View is global and outlives a test. Fields without a default keep their old contents, so
        // without clearing them the result would depend on the tests run before.
        std::memset(&View, 0, sizeof View);
    }
    void TearDown() override
    {
        SetProgramFilePath("");
        // With an error code the removal reports trouble there instead of throwing out of the
        // clean-up.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string FilePath() const { return (m_dir / "KivoLathe.INF").string(); }
    void WriteFile(const Bytes& b)
    {
        // Binary mode keeps the bytes unchanged and truncation drops a longer older file. The
        // stream closes at the end of the method, so the bytes are in the file before a test calls
        // the reader.
        std::ofstream f(FilePath(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    Bytes ReadFile() const
    {
        // If the file cannot be opened the result is empty, which then fails the size or content
        // check of the caller.
        std::ifstream f(FilePath(), std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    // True when the current record holds the default camera, window and colours.
    static void ExpectDefaults()
    {
        // The record is packed, so its fields may be misaligned, and the EXPECT macros take their
        // operands by reference. Vectors are therefore copied to locals first, and scalars get a
        // unary plus, which makes a temporary; for one-byte fields it also makes an int, so a
        // failure prints a number.
        const CVec3 eye = View.Camera.Eye, target = View.Camera.Target, up = View.Camera.Up;
        EXPECT_EQ(eye.x, 0.0);
        EXPECT_EQ(eye.y, -1000.0);
        EXPECT_EQ(eye.z, 0.0);
        EXPECT_EQ(target.y, 0.0);
        EXPECT_EQ(up.z, 1.0);
        EXPECT_EQ(+View.Camera.Fov, 5.0);
        EXPECT_EQ(+View.WindowLeft, 10);
        EXPECT_EQ(+View.WindowTop, 10);
        EXPECT_EQ(+View.WindowWidth, 800);
        EXPECT_EQ(+View.WindowHeight, 600);
        EXPECT_EQ(+View.DisplayMode, 4);
        EXPECT_EQ(+View.GridMajor, 100.0);
        EXPECT_EQ(+View.GridMinor, 20.0);
        EXPECT_DOUBLE_EQ(+View.BackgroundColor[1], 191.0 / 255.0);
        EXPECT_EQ(+View.ScanColor[2], 0.9);
    }
    fs::path m_dir;
};

} // namespace

// The defaults, checked on the raw bytes of the record at the documented offsets; fields
// without a default keep what was there.
TEST(ViewDefaults, BytesAtDocumentedOffsets)
{
    // Every byte starts as 0xAB, so a byte that still reads 0xAB afterwards was not written by the
    // defaults. Starting from zero could not tell a default of 0 from a field left alone.
    VIEW v;
    std::memset(&v, 0xAB, sizeof v);
    SetViewDefaults(v);
    const Bytes b = RecordBytes(v);

    EXPECT_EQ(std::memcmp(b.data(), "INFO", 5), 0);
    EXPECT_EQ(std::memcmp(b.data() + 5, kHeader.c_str(), kHeader.size() + 1), 0);
    EXPECT_EQ(b[5 + kHeader.size() + 1], 0xAB) << "bytes after the header's zero are left alone";
    EXPECT_EQ(Get<int32_t>(b, 85), 2);
    EXPECT_EQ(b[89], 0xAB);                      // GL version: set at start, not a default
    EXPECT_EQ(b[254], 0);
    EXPECT_EQ(Get<int32_t>(b, 255), 800);
    EXPECT_EQ(Get<int32_t>(b, 259), 600);
    EXPECT_EQ(Get<int32_t>(b, 263), 10);
    EXPECT_EQ(Get<int32_t>(b, 267), 10);
    EXPECT_EQ(Get<int32_t>(b, 271), 4);
    EXPECT_EQ(b[275], 1);
    EXPECT_EQ(b[276], 0);
    EXPECT_EQ(b[277], 0);
    EXPECT_EQ(b[278], 0);
    EXPECT_EQ(b[279], 0xAB);                     // wheel zooming: not set
    EXPECT_EQ(b[280], 0);
    EXPECT_EQ(b[281], 0);
    EXPECT_EQ(b[282], 1);
    EXPECT_EQ(b[283], 0);
    // From here on the offsets also pin the field sizes: two doubles at 284 and 292, then a float
    // at 300 that ends at 304, the next byte checked.
    EXPECT_EQ(Get<double>(b, 284), 100.0);
    EXPECT_EQ(Get<double>(b, 292), 20.0);
    EXPECT_EQ(Get<float>(b, 300), 100.0f);
    EXPECT_EQ(b[304], 0xAB);
    EXPECT_EQ(b[305], 1);
    EXPECT_EQ(b[307], 1);
    EXPECT_EQ(b[310], 1);
    // The y component is the second double of the vector at 363. It matches the default camera,
    // which looks from y = -1000 towards the origin.
    EXPECT_EQ(Get<double>(b, 363 + 8), 1.0);     // view direction (0, 1, 0)
    EXPECT_EQ(Get<double>(b, 363), 0.0);
    EXPECT_EQ(b[483], 1);
    EXPECT_EQ(b[484], 1);
    EXPECT_EQ(b[485], 0);
    EXPECT_EQ(b[486], 1);
    EXPECT_EQ(b[487], 1);
    EXPECT_EQ(b[488], 0);
    EXPECT_EQ(b[489], 0xAB);
    // Colours.
    EXPECT_EQ(Get<double>(b, 490), 49.0 / 255.0);
    EXPECT_EQ(Get<double>(b, 490 + 24), 1.0);
    EXPECT_EQ(Get<double>(b, 546 + 16), 1.0);
    EXPECT_EQ(Get<double>(b, 594), 0.9);
    EXPECT_EQ(Get<double>(b, 618 + 16), 1.0);
    EXPECT_EQ(Get<double>(b, 642), 1.0);
    EXPECT_EQ(Get<double>(b, 690 + 24), 0.3);
    EXPECT_EQ(Get<double>(b, 722 + 8), 0.5);
    EXPECT_EQ(Get<double>(b, 786 + 16), 0.5);
    EXPECT_EQ(Get<double>(b, 786 + 24), 0.4);
    EXPECT_EQ(Get<double>(b, 818 + 24), 0.2);
    EXPECT_EQ(Get<double>(b, 1245 + 24), 0.2);
    EXPECT_EQ(Get<double>(b, 1277), 1.0);
    EXPECT_EQ(Get<double>(b, 1327 + 8), 1.0);
    EXPECT_EQ(Get<double>(b, 1361 + 8), 169.0 / 255.0);
    EXPECT_EQ(Get<double>(b, 1361 + 24), 0.5);
    // Camera.
    EXPECT_EQ(Get<double>(b, 850 + 8), -1000.0);
    EXPECT_EQ(Get<double>(b, 850 + 64), 1.0);
    EXPECT_EQ(Get<double>(b, 850 + 72), 5.0);
    // The default near distance is negative, so a negative Near must count as valid when a file is
    // read; a reader asking for Near above 0 would refuse a saved default view.
    EXPECT_EQ(Get<double>(b, 850 + 80), -100.0);
    EXPECT_EQ(Get<double>(b, 850 + 88), 100.0);
    EXPECT_EQ(b[946], 0xAB);                     // viewport: not a default
    // The tail.
    EXPECT_EQ(b[1226], 0xAB);
    EXPECT_EQ(b[1229], 0);
    EXPECT_EQ(b[1230], 0);
    EXPECT_EQ(b[1231], 1);
    EXPECT_EQ(Get<int32_t>(b, 1232), -1);
    EXPECT_EQ(Get<int32_t>(b, 1236), 7424);
    EXPECT_EQ(b[1240], 1);
    EXPECT_EQ(b[1241], 0);
    EXPECT_EQ(b[1242], 0);
    EXPECT_EQ(b[1243], 1);
    EXPECT_EQ(b[1244], 1);
    EXPECT_EQ(b[1325], 0);
    EXPECT_EQ(b[1326], 1);
    EXPECT_EQ(b[1359], 1);
    EXPECT_EQ(b[1360], 0xAB);
    EXPECT_EQ(b[1393], 1);
    EXPECT_EQ(b[1394], 1);
    EXPECT_EQ(b[1395], 0xAB);
    // Offset 3242 is the last byte of the record, so the reserved tail is left alone to its very
    // end.
    EXPECT_EQ(b[3242], 0xAB);
}

TEST(ViewDefaults, DefaultColorsTouchOnlyColours)
{
    // SetViewDefaults also sets fields other than colours, so the colour routine is run alone here
    // on a record filled with 0x5A. The offsets compared with 0x5A below include several that the
    // full defaults would change, such as 271 and 850.
    VIEW v;
    std::memset(&v, 0x5A, sizeof v);
    SetDefaultViewColors(v);
    const Bytes b = RecordBytes(v);
    EXPECT_EQ(Get<double>(b, 722), 1.0);
    EXPECT_EQ(Get<double>(b, 754 + 24), 0.3);
    // Everything outside the colour fields stays.
    for (size_t o : {size_t(0), size_t(271), size_t(489), size_t(850), size_t(1325), size_t(1326),
                     size_t(1359), size_t(1360), size_t(1393), size_t(1394), size_t(1395)})
        EXPECT_EQ(b[o], 0x5A) << "offset " << o;
}

TEST_F(ViewFile, FixtureIsReadFieldByField)
{
    // Each value checked below differs from its default where it has one. A refused file leaves
    // the defaults in the record, so it could not pass as one that was read.
    WriteFile(MakeFixture());
    ReadViewFile();
    EXPECT_EQ(+View.WindowState, 2);
    EXPECT_EQ(+View.WindowWidth, 1024);
    EXPECT_EQ(+View.WindowHeight, 700);
    EXPECT_EQ(+View.WindowLeft, -20);
    EXPECT_EQ(+View.WindowTop, 35);
    EXPECT_EQ(+View.DisplayMode, 2);
    EXPECT_EQ(+View.GridMajor, 50.0);
    EXPECT_EQ(+View.GridMinor, 5.0);
    EXPECT_EQ(+View.AxisLength, 75.0f);
    EXPECT_EQ(+View.Perspective, 0);
    EXPECT_EQ(+View.BackgroundColor[0], 0.25);
    EXPECT_EQ(+View.ScanColor[2], 0.125);
    EXPECT_EQ(+View.GridColor[3], 0.75);
    const CVec3 eye = View.Camera.Eye, target = View.Camera.Target;
    EXPECT_EQ(eye.x, 1.0);
    EXPECT_EQ(eye.y, -2.0);
    EXPECT_EQ(eye.z, 3.0);
    EXPECT_EQ(target.z, 6.0);
    EXPECT_EQ(+View.Camera.Fov, 7.5);
    EXPECT_EQ(+View.Camera.Far, 900.0);
    EXPECT_EQ(+View.Viewport[2], 640);
    EXPECT_EQ(+View.MouseScheme, 0);
    EXPECT_EQ(+View.ShadeModel, 7425);
    EXPECT_EQ(+View.ShowRawstock, 1);
    EXPECT_EQ(+View.FastRendering, 0);
    EXPECT_STREQ(View.GlVersion, "4.5 (Compatibility Profile) Mesa");
    // Reserved bytes come through untouched.
    const Bytes fixture = MakeFixture();
    // The raw images are compared because reserved fields have no meaning to check; the pattern
    // makes a lost or shifted byte visible.
    const Bytes now = RecordBytes(View);
    for (size_t o : {size_t(306), size_t(387), size_t(458), size_t(489), size_t(1218), size_t(1226),
                     size_t(1395), size_t(2000), size_t(3242)})
        EXPECT_EQ(now[o], fixture[o]) << "offset " << o;
}

TEST_F(ViewFile, HeaderAndMagicIgnoreLetterCase)
{
    Bytes b = MakeFixture();
    std::memcpy(b.data(), "info", 5);
    std::string upper = kHeader;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, and plain char may be signed.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::memcpy(b.data() + 5, upper.c_str(), upper.size() + 1);
    WriteFile(b);
    ReadViewFile();
    // The defaults are mode 4 and width 800, so 2 and 1024 can only come from the file.
    EXPECT_EQ(+View.DisplayMode, 2) << "the file was taken";
    EXPECT_EQ(+View.WindowWidth, 1024);
}

TEST_F(ViewFile, RefusedFilesGiveDefaultsOnTheRecordAsItWas)
{
    // A case damages one thing in an otherwise valid image, so a refusal can be put down to that
    // rule alone. The damage is a plain function pointer, which a lambda converts to only if it
    // captures nothing.
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
        bool missing = false;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Static storage lets the lambdas in the table use the NaN without capturing it.
    static double s_nan;
    s_nan = nan;
    // The limits behind the table are: field of view strictly between 0 and 180, grid spacings and
    // axis length above 0 and finite, near and far finite in either sign, and an eye apart from
    // its target. The "zero up" case clears one number only, since the fixture's up vector is (0,
    // 0, 1). The accepted side of several limits is covered by UnusualViewsLoadBackByteForByte.
    const Case cases[] = {
        {"missing file", nullptr, true},
        {"3242 bytes", [](Bytes& b) { b.pop_back(); }},
        {"empty file", [](Bytes& b) { b.clear(); }},
        {"foreign magic", [](Bytes& b) { std::memcpy(b.data(), "INFX", 5); }},
        {"magic without zero", [](Bytes& b) { b[4] = 'X'; }},
        {"foreign header", [](Bytes& b) { b[10] = '#'; }},
        {"header longer", [](Bytes& b) { b[5 + kHeader.size()] = 'x'; }},
        {"NaN in eye", [](Bytes& b) { Put<double>(b, 850 + 8, s_nan); }},
        {"NaN in target", [](Bytes& b) { Put<double>(b, 850 + 40, s_nan); }},
        {"NaN in up", [](Bytes& b) { Put<double>(b, 850 + 48, s_nan); }},
        {"infinite eye", [](Bytes& b) { Put<double>(b, 850, HUGE_VAL); }},
        {"eye on target", [](Bytes& b) {
             // Copies the eye onto the target component by component: offsets 850, 858 and 866 go
             // to 874, 882 and 890. Each number stays finite, so only the missing viewing
             // direction can cause the refusal.
             for (int i = 0; i < 3; ++i) Put<double>(b, 850 + 24 + 8 * i, Get<double>(b, 850 + 8 * i));
         }},
        {"zero up", [](Bytes& b) { Put<double>(b, 850 + 64, 0.0); }},
        {"display mode 3", [](Bytes& b) { Put<int32_t>(b, 271, 3); }},
        {"display mode -1", [](Bytes& b) { Put<int32_t>(b, 271, -1); }},
        {"perspective 2", [](Bytes& b) { Put<uint8_t>(b, 307, 2); }},
        {"shade model 0", [](Bytes& b) { Put<int32_t>(b, 1236, 0); }},
        {"grid major 0", [](Bytes& b) { Put<double>(b, 284, 0.0); }},
        {"grid major negative", [](Bytes& b) { Put<double>(b, 284, -5.0); }},
        {"grid major NaN", [](Bytes& b) { Put<double>(b, 284, s_nan); }},
        {"grid minor infinite", [](Bytes& b) { Put<double>(b, 292, HUGE_VAL); }},
        {"grid minor 0", [](Bytes& b) { Put<double>(b, 292, 0.0); }},
        {"axis length 0", [](Bytes& b) { Put<float>(b, 300, 0.0f); }},
        {"fov 0", [](Bytes& b) { Put<double>(b, 850 + 72, 0.0); }},
        {"fov 180", [](Bytes& b) { Put<double>(b, 850 + 72, 180.0); }},
        {"fov NaN", [](Bytes& b) { Put<double>(b, 850 + 72, s_nan); }},
        {"near infinite", [](Bytes& b) { Put<double>(b, 850 + 80, -HUGE_VAL); }},
        {"far NaN", [](Bytes& b) { Put<double>(b, 850 + 88, s_nan); }},
        {"window state 7", [](Bytes& b) { Put<uint8_t>(b, 254, 7); }},
        {"window width 0", [](Bytes& b) { Put<int32_t>(b, 255, 0); }},
        {"window height negative", [](Bytes& b) { Put<int32_t>(b, 259, -600); }},
        {"window width huge", [](Bytes& b) { Put<int32_t>(b, 255, 1 << 30); }},
        {"window left far away", [](Bytes& b) { Put<int32_t>(b, 263, -2000000000); }},
        {"window top far away", [](Bytes& b) { Put<int32_t>(b, 267, 99999999); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(FilePath(), ec);
        // The missing-file case has a null damage function, which must not be called.
        if (!c.missing) {
            Bytes b = MakeFixture();
            c.damage(b);
            WriteFile(b);
        }
        // The record before the read: a marker in fields the defaults do not set.
        std::memset(&View, 0, sizeof View);
        // Both markers sit in fields the defaults leave alone. A reader that loaded the file
        // straight into View and checked it afterwards would overwrite them, and setting the
        // defaults would not bring them back.
        View.Reserved1395[100] = 0x77;
        std::strcpy(View.GlVersion, "before");
        ReadViewFile();
        ExpectDefaults();
        EXPECT_EQ(+View.Reserved1395[100], 0x77) << "the refused file's bytes must not stay";
        EXPECT_STREQ(View.GlVersion, "before");
        // The fixture stores 0 here, so the 1 shows the default and not the file's value.
        EXPECT_EQ(+View.FastRendering, 1);
    }
}

TEST_F(ViewFile, RunTimeFlagsNeverComeFromAFile)
{
    Bytes b = MakeFixture();
    // Flags left set in the file do not get it refused; the reader takes the view and clears them.
    // Otherwise the program would start in the middle of a drag that no mouse button is holding.
    for (size_t o = 276; o <= 281; ++o)
        b[o] = 1;         // saved in the middle of a rotation, pan, zoom, resize
    b[309] = 1;           // painting
    b[253] = 1;           // GL ready
    WriteFile(b);
    ReadViewFile();
    EXPECT_EQ(+View.DisplayMode, 2) << "the file was taken";
    EXPECT_EQ(+View.Rotating, 0);
    EXPECT_EQ(+View.Panning, 0);
    EXPECT_EQ(+View.Zooming, 0);
    EXPECT_EQ(+View.WheelZooming, 0);
    EXPECT_EQ(+View.ZoomWindowArmed, 0);
    EXPECT_EQ(+View.Resizing, 0);
    EXPECT_EQ(+View.Painting, 0);
    EXPECT_EQ(+View.GlReady, 0);
}

TEST_F(ViewFile, WheelFactorAtStart)
{
    // Only -1 and 1 are kept and everything else becomes 1, whatever its sign: -7 gives 1, not -1.
    // A bad factor is repaired and does not refuse the file, for the defaults would have given -1
    // in the rows for 3, 0 and -7.
    const struct {
        int32_t stored, expected;
    } cases[] = {{3, 1}, {-1, -1}, {1, 1}, {0, 1}, {-7, 1}};
    for (const auto& c : cases) {
        Bytes b = MakeFixture();
        Put<int32_t>(b, 1232, c.stored);
        // The stored 0 and 9 are the opposite of what is expected after the start, so
        // StartViewState has to set these two fields itself and cannot just take them from the
        // file.
        Put<uint8_t>(b, 484, 0);
        Put<uint8_t>(b, 1360, 9);
        WriteFile(b);
        StartViewState();
        EXPECT_EQ(+View.WheelFactor, c.expected) << "stored " << c.stored;
        EXPECT_EQ(+View.PickingEnabled, 1);
        EXPECT_EQ(+View.Reserved1360, 0);
        EXPECT_EQ(+View.GlReady, 0);
    }
}

TEST_F(ViewFile, WriteAndReadBackKeepsEveryByte)
{
    WriteFile(MakeFixture());
    ReadViewFile();
    // The record is the reference, not the fixture: reading clears run-time flags, so the
    // fixture's pattern byte 238 at offset 253 is already 0 here.
    const Bytes before = RecordBytes(View);
    // With the old file gone, the bytes compared below must come from the write.
    fs::remove(FilePath());
    ASSERT_EQ(WriteViewFile(), 0);
    const Bytes file = ReadFile();
    ASSERT_EQ(file.size(), 3243u);
    EXPECT_TRUE(file == before) << "the file is the record's image";
    // Clearing the record makes the second read do the work; otherwise the old contents would pass
    // the comparison.
    std::memset(&View, 0, sizeof View);
    ReadViewFile();
    EXPECT_TRUE(RecordBytes(View) == before) << "reserved fields survive the round trip";
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(m_dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// Every view the program can save loads back byte for byte, also with unusual but valid values:
// the edges of the window rectangle, points mode, parallel projection, smooth shading, extreme
// grid, axis and camera values, colours outside 0 to 1. Only the run-time flags never come from
// the file (they are 0 here, as after any interaction).
TEST_F(ViewFile, UnusualViewsLoadBackByteForByte)
{
    const struct {
        const char* what;
        void (*set)(VIEW&);
    } cases[] = {
        {"minimised at the far corner", [](VIEW& v) { v.WindowState = 1; v.WindowLeft = -32767; v.WindowTop = 32767; v.WindowWidth = 1; v.WindowHeight = 32767; }},
        {"maximised", [](VIEW& v) { v.WindowState = 2; v.WindowLeft = 0; v.WindowTop = 0; }},
        {"points, parallel, smooth", [](VIEW& v) { v.DisplayMode = 0; v.Perspective = 0; v.ShadeModel = 7425; }},
        {"outline", [](VIEW& v) { v.DisplayMode = 2; }},
        {"extreme grid and axis", [](VIEW& v) { v.GridMajor = 1e300; v.GridMinor = 1e-300; v.AxisLength = 1e-40f; }},
        {"extreme camera",
         [](VIEW& v) {
             // The largest components square to 1e300, which still fits a double, and the up
             // vector's 1e-150 squares to 1e-300, which is not yet zero. Lengths worked out from
             // squares therefore stay finite and above zero.
             v.Camera.Eye = CVec3(1e150, -1e150, 0.0);
             v.Camera.Target = CVec3(0.0, 0.0, 1e-300);
             v.Camera.Up = CVec3(0.0, 1e-150, -1e-150);
             // Just inside the limit, since 180 itself is refused.
             v.Camera.Fov = 179.999;
             v.Camera.Near = -1e300;
             v.Camera.Far = 1e300;
         }},
        {"tiny field of view", [](VIEW& v) { v.Camera.Fov = 1e-300; }},
        {"colours outside 0 to 1", [](VIEW& v) { v.BackgroundColor[0] = -0.5; v.ScanColor[1] = 2.0; v.GridColor[3] = 1e9; }},
        {"wheel factor and mouse scheme", [](VIEW& v) { v.WheelFactor = 1; v.MouseScheme = 0; v.LastAxisView = -7; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from the fixture, so settings of earlier cases do not add up, and
        // reading it leaves the run-time flags at 0. A flag set at this point would be lost on
        // loading and break the byte comparison.
        WriteFile(MakeFixture());
        ReadViewFile();
        c.set(View);
        const Bytes saved = RecordBytes(View);
        ASSERT_EQ(WriteViewFile(), 0);
        EXPECT_TRUE(ReadFile() == saved);
        // The record is moved away from the saved view first. A read that did nothing or refused
        // the file would then leave the defaults, which differ from the saved bytes in every case
        // through the fixture's own values.
        SetViewDefaults();
        ReadViewFile();
        EXPECT_TRUE(RecordBytes(View) == saved);
    }
}

TEST_F(ViewFile, WriteFailureIsReportedAndKeepsTheOldFile)
{
    // Stands in for the user interface, so messages are checked against the script instead of
    // being shown.
    ScriptedUserInterface ui;
    // A folder that does not exist.
    SetProgramFilePath((m_dir / "no such folder" / "KivoLathe").string());
    SetViewDefaults();
    ui.ExpectMessage("Can't write to file \"" + (m_dir / "no such folder" / "KivoLathe.INF").string() + "\"");
    EXPECT_EQ(WriteViewFile(), 1);

    // A target that cannot be replaced (a folder of that name) is reported too.
    SetProgramFilePath((m_dir / "KivoLathe").string());
    // The folder takes the very name the view file should have, so the parent is writable and only
    // the target itself stands in the way.
    fs::create_directory(FilePath());
    ui.ExpectMessage("\"" + FilePath() + "\" is not a regular file (it is a folder, a device or a pipe) and can't be written.");
    EXPECT_EQ(WriteViewFile(), 1);
    EXPECT_TRUE(fs::is_directory(FilePath()));
    // The folder has to go before a regular file can be written under the same name.
    fs::remove(FilePath());

    // A good file stays whole when the next write fails.
    WriteFile(MakeFixture());
    // The folder "sub" does not exist, so the write has nowhere to go, while the good file beside
    // it must keep its bytes.
    SetViewFileName("sub/KivoLathe.INF");
    ui.ExpectMessage("Can't write to file");
    EXPECT_EQ(WriteViewFile(), 1);
    SetViewFileName("KivoLathe.INF");
    EXPECT_TRUE(ReadFile() == MakeFixture());
    // One message for each of the three failed writes, so no failure is silent or reported twice.
    EXPECT_EQ(ui.Messages().size(), 3u);
}

// The view state is written only over a regular file: a folder, a pipe, a link to a device or a
// loop of links is refused with its own message before anything is opened.
TEST_F(ViewFile, WritingOntoATargetThatIsNoRegularFileIsRefused)
{
    NotRegularTargets targets(m_dir, ".INF");
    SetViewDefaults();
    targets.ExpectEachRefused(
        [](const NotRegularTargets::Target& t, ScriptedUserInterface&) {
            // Only the last part of the path is handed over, because the view file path is always
            // built from the program's folder and this name. The targets were made in that same
            // folder, so the result is the target again.
            SetViewFileName(fs::path(t.path).filename().string()); // in the program's folder
            return WriteViewFile();
        },
        true);
    SetViewFileName("KivoLathe.INF");
    // The count matching the targets shows that the refused writes left no extra file behind and
    // removed none of the targets.
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator())),
              targets.Entries());
}

TEST_F(ViewFile, FileLiesInTheProgramFolder)
{
    // The folder comes from the program path and the name from SetViewFileName, so changing the
    // name below moves only the last part.
    EXPECT_EQ(ViewFilePath(), (m_dir / "KivoLathe.INF").string());
    SetViewFileName("Other.INF");
    EXPECT_EQ(ViewFilePath(), (m_dir / "Other.INF").string());
    SetViewFileName("");
    EXPECT_EQ(ViewFilePath(), (m_dir / "KivoLathe.INF").string());
}

TEST(ViewCopy, CopiesCameraDisplayAndColoursButNotRunTimeState)
{
    VIEW saved, current;
    // The two records get different fill bytes, 0x11 here and 0x22 below. A field without a
    // default then tells by its value which record it came from.
    std::memset(&saved, 0x11, sizeof saved);
    SetViewDefaults(saved);
    saved.Camera.Eye = CVec3(1, 2, 3);
    saved.Camera.Fov = 9.0;
    saved.ViewDirection = CVec3(0, 0, -1);
    saved.DisplayMode = 0;
    saved.ShowGrid = 1;
    saved.ScanColor[0] = 0.3;
    saved.Reserved1395[5] = 0x42;
    saved.LastAxisView = 16;
    // Run-time state recorded in the saved copy that must not come back.
    saved.GlReady = 0;
    // From here the saved copy holds the opposite of the current record's run-time values, so
    // copying a single field too many changes one of the checks below.
    saved.Rotating = 1;
    saved.WheelZooming = 1;
    saved.Resizing = 1;
    saved.Painting = 1;
    saved.RedrawRequest = 0;
    saved.PickingEnabled = 1;
    saved.WindowWidth = 300;
    saved.ModelView[0] = 99.0;
    saved.Viewport[2] = 10;
    saved.LastMouseX = 1;
    saved.PickPoint = CVec3(7, 7, 7);
    // The mouse's settings (the settings dialog's) are no part of a view either.
    saved.MouseScheme = 0;
    // The current record has -1 and mouse scheme 1, so both settings would visibly flip if they
    // were copied.
    saved.WheelFactor = 1;

    std::memset(&current, 0x22, sizeof current);
    SetViewDefaults(current);
    current.GlReady = 1;
    current.Rotating = 0;
    current.WheelZooming = 0;
    current.Resizing = 0;
    current.Painting = 0;
    current.RedrawRequest = 1;
    current.PickingEnabled = 0; // a decimation runs
    current.WindowWidth = 1200;
    current.ModelView[0] = 1.0;
    current.Viewport[2] = 1000;
    current.LastMouseX = 500;
    current.PickPoint = CVec3(0, 0, 0);
    current.MouseScheme = 1;
    current.WheelFactor = -1;
    std::strcpy(current.GlVersion, "driver");
    // Taken after the last change and before the copy, as the reference for a field that must stay
    // but has no value set by name here.
    const VIEW before = current;

    // The first argument is the record that is changed, the second the saved view it takes its
    // settings from.
    CopyViewSettings(current, saved);
    const CVec3 eye = current.Camera.Eye, dir = current.ViewDirection;
    EXPECT_EQ(eye.y, 2.0);
    EXPECT_EQ(dir.z, -1.0);
    EXPECT_EQ(+current.Camera.Fov, 9.0);
    EXPECT_EQ(+current.DisplayMode, 0);
    EXPECT_EQ(+current.ShowGrid, 1);
    EXPECT_EQ(+current.ScanColor[0], 0.3);
    // Reserved bytes in the tail travel with the view, so a saved view keeps content the program
    // has no name for.
    EXPECT_EQ(+current.Reserved1395[5], 0x42);
    EXPECT_EQ(+current.LastAxisView, 16);

    EXPECT_EQ(+current.GlReady, 1);
    EXPECT_EQ(+current.Rotating, 0);
    EXPECT_EQ(+current.WheelZooming, 0);
    EXPECT_EQ(+current.Resizing, 0);
    EXPECT_EQ(+current.Painting, 0);
    EXPECT_EQ(+current.RedrawRequest, 1);
    EXPECT_EQ(+current.PickingEnabled, 0);
    EXPECT_EQ(+current.WindowWidth, 1200);
    EXPECT_EQ(+current.ModelView[0], 1.0);
    EXPECT_EQ(+current.Viewport[2], 1000);
    EXPECT_EQ(+current.LastMouseX, 500);
    const CVec3 pick = current.PickPoint;
    EXPECT_EQ(pick.x, 0.0);
    EXPECT_STREQ(current.GlVersion, "driver");
    // This reserved byte is an exception and stays with the current record. No default sets it, so
    // it must still be 0x22 and not the saved copy's 0x11.
    EXPECT_EQ(+current.Reserved1360, +before.Reserved1360);
    EXPECT_EQ(+current.MouseScheme, 1);
    EXPECT_EQ(+current.WheelFactor, -1);

    // Copying a record onto itself changes nothing.
    const Bytes self = RecordBytes(current);
    // Source and target are the same object here, so a copy that overwrites fields before it has
    // put the run-time ones aside would lose them.
    CopyViewSettings(current, current);
    EXPECT_TRUE(RecordBytes(current) == self);
}

TEST(ViewHelpers, IsNanVector)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(IsNanVector(CVec3(0, 0, 0)));
    // Infinity does not count as NaN, so this test alone is not enough to accept a vector; the
    // reader has to refuse an infinite eye by another check.
    EXPECT_FALSE(IsNanVector(CVec3(HUGE_VAL, -1, 2)));
    EXPECT_TRUE(IsNanVector(CVec3(nan, 0, 0)));
    EXPECT_TRUE(IsNanVector(CVec3(0, nan, 0)));
    EXPECT_TRUE(IsNanVector(CVec3(0, 0, nan)));
}

TEST(ViewHelpers, GridLineCountIsBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count is the whole number of spacings that fit the extent: 100 / 30 = 3.33 gives 3, and
    // 100 / 200 gives 0. Spacings of zero or less and values that are not finite give 0. The bound
    // must be applied before converting to int: 1000 / 1e-9 is 1e12, too large for an int, and
    // 1e300 / 5e-324 overflows to infinity.
    const struct {
        double spacing, extent;
        int expected;
    } cases[] = {
        {100.0, 1000.0, 10},        {20.0, 1000.0, 50},     {30.0, 100.0, 3},
        {200.0, 100.0, 0},          {0.0, 1000.0, 0},       {-5.0, 1000.0, 0},
        {nan, 1000.0, 0},           {HUGE_VAL, 1000.0, 0},  {10.0, nan, 0},
        {10.0, HUGE_VAL, 0},        {1e-9, 1000.0, MaxGridLines},
        {5e-324, 1e300, MaxGridLines},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridLineCount(c.spacing, c.extent), c.expected)
            << "spacing " << c.spacing << " extent " << c.extent;
}

// The mesh library reads the current view's switches through the link this unit installs.
TEST(ViewRenderLink, ArraysFollowTheCurrentView)
{
    // The current view is global and may still hold another test's settings. The defaults turn
    // fast rendering on, without which no arrays would be built.
    SetViewDefaults();
    SetRenderLimits(3000, 3000);
    CTriangleMesh mesh;
    mesh.AddVertex(0, 0, 0);
    mesh.AddVertex(1, 0, 0);
    mesh.AddVertex(0, 1, 0);

    // A mesh without faces puts the view into points mode.
    View.DisplayMode = VIEW_SHADED;
    // The call does more than read the view: it writes the display mode back, so a caller must
    // expect View to change when a mesh has no faces.
    EXPECT_EQ(mesh.PrepareRendering(), 0);
    EXPECT_EQ(+View.DisplayMode, VIEW_POINTS);
    EXPECT_TRUE(RenderArraysMatch(mesh, VIEW_POINTS));

    // With faces and the outline mode, faces are built and the mode stays.
    mesh.AddFace(0, 1, 2);
    mesh.UpdateTriangleList();
    mesh.ComputeFaceNormals();
    // The points mode set by the step above stays in the view after faces are added, so the mode
    // has to be chosen again.
    View.DisplayMode = VIEW_OUTLINE;
    EXPECT_EQ(mesh.PrepareRendering(), 0);
    EXPECT_EQ(+View.DisplayMode, VIEW_OUTLINE);
    EXPECT_TRUE(RenderArraysMatch(mesh, VIEW_OUTLINE));

    // Fast rendering off: nothing is built.
    mesh.FreeRenderArrays();
    // The arrays of the outline step were freed just before, so Valid can only become nonzero if
    // this call builds new ones. The return value is 0 here as well, so it does not tell whether
    // anything was built.
    View.FastRendering = 0;
    EXPECT_EQ(mesh.PrepareRendering(), 0);
    EXPECT_EQ(mesh.m_Render.Valid, 0);
    // Puts fast rendering back on, so tests that run later do not inherit the switch.
    SetViewDefaults();
}

// A view-state file that is no regular file (a folder, a link to /dev/zero, a pipe nobody writes
// to) is refused at once with a message, and the defaults are used.
TEST_F(ViewFile, AFileThatIsNoRegularFileIsRefused)
{
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        // Clears whatever the previous round made, be it a folder, a link or a pipe. A link is
        // removed itself and not followed, so /dev/zero is not touched.
        fs::remove_all(FilePath());
        if (kind == 0)
            fs::create_directory(FilePath());
        else if (kind == 1)
            fs::create_symlink("/dev/zero", FilePath());
        else
            ASSERT_EQ(mkfifo(FilePath().c_str(), 0600), 0);
        // The read runs in a child process because a mistake here may never return: /dev/zero has
        // no end, and opening a pipe for reading waits for a writer. The parent can then report -1
        // instead of hanging.
        const int code = RunInChild([] {
            ScriptedUserInterface ui;
            ui.AllowAnyMessage();
            ReadViewFile();
            // Exactly one message is wanted, so a second report about the same file fails as well.
            if (ui.Messages().size() != 1 || ui.Messages()[0].text.find("is not a regular file") == std::string::npos)
                return 11;
            VIEW defaults;
            // The comparison covers the whole record, and fields without a default keep their old
            // bytes. This copy must therefore start from zero, as View did in SetUp.
            std::memset(&defaults, 0, sizeof defaults);
            SetViewDefaults(defaults);
            return std::memcmp(&defaults, &View, sizeof View) == 0 ? 0 : 12;
        });
        EXPECT_EQ(code, 0) << "-1: the read did not return; 11: not the message; 12: not the defaults";
    }
}
