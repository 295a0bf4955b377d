#include "core/Diverse.h"
#include "core/Reg.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kRecord = 1117;

// One settings record, built byte by byte as the file holds it.
std::string Record(const std::string& name, const std::string& text = "", double value = 0.0,
                   int32_t integer = 0, uint8_t boolean = 0)
{
    std::string r(kRecord, '\0');
    std::memcpy(&r[0], name.data(), std::min<size_t>(name.size(), 80));
    std::memcpy(&r[80], text.data(), std::min<size_t>(text.size(), 1024));
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        r[1104 + i] = static_cast<char>((bits >> (8 * i)) & 0xff);
    uint32_t u = static_cast<uint32_t>(integer);
    for (int i = 0; i < 4; ++i)
        r[1112 + i] = static_cast<char>((u >> (8 * i)) & 0xff);
    r[1116] = static_cast<char>(boolean);
    return r;
}

// Every test works on its own folder, with the program "installed" there.
class RegTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (fs::temp_directory_path() / "kl_reg_XXXXXX").string();
        m_dir = mkdtemp(t.data());
        SetProgramFilePath((m_dir / "KivoLathe").string());
        RegClear();
    }
    void TearDown() override
    {
        RegClear();
        SetProgramFilePath("");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path SettingsFile() const { return m_dir / "KivoLathe.SETTINGS"; }
    void WriteSettings(const std::string& bytes) const
    {
        std::ofstream(SettingsFile(), std::ios::binary) << bytes;
    }
    std::string ReadSettings() const
    {
        std::ifstream in(SettingsFile(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t FilesInFolder() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }
    fs::path m_dir;
};

} // namespace

TEST_F(RegTest, TheFileLiesBesideTheProgram)
{
    EXPECT_EQ(RegFileName(), SettingsFile().string());
}

TEST_F(RegTest, AbsentKeysGiveTheDefaultAndAreNotStored)
{
    EXPECT_EQ(RegGetBool("Scale.Ask", true), true);
    EXPECT_EQ(RegGetInt("UseTask", 3), 3);
    EXPECT_EQ(RegGetFloat("Scale.Factor", 25.4), 25.4);
    EXPECT_EQ(RegGetString("Dir", "/home/u/Kivo/"), "/home/u/Kivo/");
    EXPECT_EQ(RegCount(), 0);
    EXPECT_EQ(FindSetting("Scale.Ask"), -1);
    ScriptedUserInterface ui;
    EXPECT_TRUE(RegSave());
    EXPECT_TRUE(fs::exists(SettingsFile()));
    EXPECT_EQ(fs::file_size(SettingsFile()), 0u);
}

TEST_F(RegTest, SettersMatchNamesCaseInsensitively)
{
    RegSetInt("UseTask", 4);
    EXPECT_EQ(RegCount(), 1);
    RegSetInt("usetask", 6);
    EXPECT_EQ(RegCount(), 1);
    EXPECT_EQ(RegGetInt("UseTask", 1), 6);
    EXPECT_EQ(FindSetting("USETASK"), 0);
    EXPECT_STREQ(RegEntry(0).name, "UseTask"); // the first spelling stays
    // Only letters A-Z fold: "UseTask" and "UseTas[" differ.
    EXPECT_EQ(FindSetting("UseTas["), -1);
}

TEST_F(RegTest, ASetterChangesOnlyItsOwnField)
{
    RegSetString("Mixed", "text");
    RegSetFloat("mixed", 2.5);
    RegSetBool("MIXED", true);
    RegSetInt("Mixed", -7);
    EXPECT_EQ(RegCount(), 1);
    EXPECT_EQ(RegGetString("Mixed", "x"), "text");
    EXPECT_EQ(RegGetFloat("Mixed", 0), 2.5);
    EXPECT_TRUE(RegGetBool("Mixed", false));
    EXPECT_EQ(RegGetInt("Mixed", 0), -7);
}

TEST_F(RegTest, SaveWritesRawRecordsInTableOrder)
{
    WriteSettings(Record("Metric", "", 0, 0, 1) + Record("Dir", "/home/u/Kivo/"));
    RegLoad();
    ASSERT_EQ(RegCount(), 2);
    RegSetFloat("Scale.Factor", 25.4);
    RegSetInt("UseTask", -2);
    RegSetString("Dir", "/data/jobs/");
    RegSetBool("metric", false);
    ScriptedUserInterface ui;
    ASSERT_TRUE(RegSave());
    std::string expected = Record("Metric", "", 0, 0, 0) + Record("Dir", "/data/jobs/") +
                           Record("Scale.Factor", "", 25.4) + Record("UseTask", "", 0, -2);
    std::string written = ReadSettings();
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(FilesInFolder(), 1u); // no temporary file left behind
}

TEST_F(RegTest, OtherFieldsOfAStoredRecordSurviveTheRoundTrip)
{
    // Bytes behind the NULs and in the other fields carry no meaning but are written back as read.
    std::string r = Record("Scale.Factor", "old text", 25.4, 99, 1);
    r[60] = 'Z'; // behind the name's NUL
    WriteSettings(r);
    RegLoad();
    RegSetFloat("Scale.Factor", 10.0);
    ScriptedUserInterface ui;
    ASSERT_TRUE(RegSave());
    std::string expected = r;
    std::string ten = Record("x", "", 10.0);
    expected.replace(1104, 8, ten.substr(1104, 8));
    EXPECT_TRUE(ReadSettings() == expected);
}

TEST_F(RegTest, ATrailingPieceIsIgnored)
{
    WriteSettings(Record("A", "", 0, 1) + Record("B", "", 0, 2) + std::string(500, 'q'));
    RegLoad();
    ASSERT_EQ(RegCount(), 2);
    EXPECT_EQ(RegGetInt("A", 0), 1);
    EXPECT_EQ(RegGetInt("B", 0), 2);
}

TEST_F(RegTest, EveryTruncationLoadsTheWholeRecordsOnly)
{
    std::string full = Record("First", "one") + Record("Second", "two") + Record("Third", "three");
    for (size_t len : {size_t(0), size_t(1), kRecord - 1, kRecord, kRecord + 80, 2 * kRecord - 1, 2 * kRecord,
                       3 * kRecord - 1, 3 * kRecord}) {
        RegClear();
        WriteSettings(full.substr(0, len));
        RegLoad();
        EXPECT_EQ(static_cast<size_t>(RegCount()), len / kRecord) << len;
    }
}

TEST_F(RegTest, TheFirstOfTwoEqualNamesIsUsedAndBothAreKept)
{
    WriteSettings(Record("Smooth.Factor", "", 0.25) + Record("SMOOTH.FACTOR", "", 0.75));
    RegLoad();
    EXPECT_EQ(RegGetFloat("Smooth.Factor", 0.5), 0.25);
    RegSetFloat("smooth.factor", 0.3);
    EXPECT_EQ(RegGetFloat("Smooth.Factor", 0.5), 0.3);
    ScriptedUserInterface ui;
    ASSERT_TRUE(RegSave());
    EXPECT_TRUE(ReadSettings() == Record("Smooth.Factor", "", 0.3) + Record("SMOOTH.FACTOR", "", 0.75));
}

TEST_F(RegTest, AnEmptyTextIsNotAnAbsentKey)
{
    RegSetString("File0", "");
    EXPECT_EQ(RegGetString("File0", "default"), "");
    EXPECT_EQ(RegGetString("File1", "default"), "default");
    ScriptedUserInterface ui;
    ASSERT_TRUE(RegSave());
    RegClear();
    SetProgramFilePath((m_dir / "KivoLathe").string());
    RegLoad();
    EXPECT_EQ(RegGetString("File0", "default"), "");
}

TEST_F(RegTest, LongNamesAndTextsAreCutToTheirFields)
{
    std::string longName(200, 'n');
    std::string longText(3000, 't');
    RegSetString(longName.c_str(), longText.c_str());
    ASSERT_EQ(RegCount(), 1);
    EXPECT_EQ(std::string(RegEntry(0).name), std::string(79, 'n'));
    EXPECT_EQ(RegGetString(longName.c_str(), ""), std::string(1023, 't'));
    // The same long name finds the entry again instead of appending another.
    RegSetInt(longName.c_str(), 5);
    EXPECT_EQ(RegCount(), 1);
    EXPECT_EQ(RegGetInt(std::string(79, 'N').c_str(), 0), 5);
    EXPECT_EQ(RegGetInt(std::string(78, 'n').c_str(), 0), 0);
}

TEST_F(RegTest, RecordsWithoutNulAreReadWithinTheirFields)
{
    std::string r = Record("x");
    std::memset(&r[0], 'K', 80);    // name without NUL
    std::memset(&r[80], 'v', 1024); // text without NUL, followed by the number bytes
    WriteSettings(r);
    RegLoad();
    ASSERT_EQ(RegCount(), 1);
    EXPECT_EQ(std::string(RegEntry(0).name), std::string(79, 'K'));
    EXPECT_EQ(RegGetString(std::string(79, 'K').c_str(), ""), std::string(1023, 'v'));
}

TEST_F(RegTest, ANonSettingsFileLoadsOnlySoundRecords)
{
    std::string garbage(kRecord, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 131 + 7) % 256 == 0 ? 1 : (i * 131 + 7) % 256);
    std::string text = "solid part\n  facet normal 0 0 1\n";
    text.resize(kRecord, ' ');
    WriteSettings(garbage + Record("") + text + Record("Metric", "", 0, 0, 1));
    RegSetInt("Before", 1);
    RegLoad();
    ASSERT_EQ(RegCount(), 1);
    EXPECT_STREQ(RegEntry(0).name, "Metric");
    EXPECT_TRUE(RegGetBool("Metric", false));
    EXPECT_EQ(RegGetInt("Before", 0), 0); // the table was replaced by the file
}

TEST_F(RegTest, NonFiniteNumbersFromTheFileGiveTheDefault)
{
    WriteSettings(Record("Scale.Factor", "", std::numeric_limits<double>::quiet_NaN()) +
                  Record("Scale.LessThan", "", std::numeric_limits<double>::infinity()));
    RegLoad();
    EXPECT_EQ(RegGetFloat("Scale.Factor", 25.4), 25.4);
    EXPECT_EQ(RegGetFloat("Scale.LessThan", 10.0), 10.0);
}

TEST_F(RegTest, AMissingFileLeavesTheTableAsItIs)
{
    RegSetBool("Undo", true);
    RegLoad();
    EXPECT_EQ(RegCount(), 1);
    EXPECT_TRUE(RegGetBool("Undo", false));
}

TEST_F(RegTest, AFailedSaveKeepsTheOldFileAndSaysSo)
{
    std::string old = Record("Metric", "", 0, 0, 1);
    WriteSettings(old);
    RegLoad();
    for (int i = 0; i < 10; ++i)
        RegSetString(RecentFileKey(i).c_str(), "/home/u/jobs/part.lpj");
    ScriptedUserInterface ui;
    ui.ExpectMessage("No write permission in App-folder");
    {
        // Writes beyond 4 KiB fail (the save needs 11 records): the failure shows up at run time.
        FileSizeLimit limit(4096);
        EXPECT_FALSE(RegSave());
    }
    EXPECT_TRUE(ReadSettings() == old);
    EXPECT_EQ(FilesInFolder(), 1u);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "No write permission in App-folder");
    EXPECT_EQ(ui.Messages()[0].buttons, MsgButtons::Ok);
}

TEST_F(RegTest, SavingIntoAMissingFolderOrOntoAFolderFails)
{
    ScriptedUserInterface ui;
    RegSetBool("Metric", true);
    fs::create_directory(SettingsFile());
    ui.ExpectMessage("\"" + SettingsFile().string() + "\" is not a regular file (it is a folder, a device or a pipe) and can't be written.");
    EXPECT_FALSE(RegSave());
    EXPECT_TRUE(fs::is_directory(SettingsFile()));
    EXPECT_EQ(FilesInFolder(), 1u);

    RegClear();
    SetProgramFilePath((m_dir / "gone" / "KivoLathe").string());
    ui.ExpectMessage("No write permission in App-folder");
    EXPECT_FALSE(RegSave());
}

TEST_F(RegTest, KeysOfTheProgram)
{
    EXPECT_FALSE(RegGet(RegKeys::Metric));
    EXPECT_EQ(RegGet(RegKeys::ScaleFactor), 25.4);
    EXPECT_EQ(RegGet(RegKeys::ImportBacklashVqm), 0.05);
    EXPECT_TRUE(RegGet(RegKeys::TriangulateTrimEdges));
    EXPECT_EQ(RegGetUseTask(), DefaultTaskCount());
    EXPECT_EQ(RecentFileKey(0), "File0");
    EXPECT_EQ(RecentFileKey(24), "File24");

    const char* home = std::getenv("HOME");
    std::string h = home ? home : "";
    while (!h.empty() && h.back() == '/')
        h.pop_back();
    EXPECT_EQ(RegGet(RegKeys::Dir), h + "/Kivo/");
    EXPECT_EQ(RegGet(RegKeys::CncParmDir), h + "/Velmarix/Tool Library");
    EXPECT_EQ(RegCount(), 0);

    RegSet(RegKeys::Dir, "/data/");
    RegSet(RegKeys::ScaleFactor, 2.0);
    RegSetInt(RegKeys::UseTask, 3);
    EXPECT_EQ(RegGet(RegKeys::Dir), "/data/");
    EXPECT_EQ(RegGetFloat("scale.factor", 0), 2.0);
    EXPECT_EQ(RegGetUseTask(), 3);
}

// Whatever the program saves loads back byte for byte: entries of every type with values at the
// edges of their fields, names and texts that fill their fields, bytes behind the NULs up to the
// last one, and numbers the getters would not hand out (a NaN stays in the file).
TEST_F(RegTest, SavedTablesLoadBackByteForByte)
{
    std::string tail = Record("Tail.Bytes", "short");
    tail[78] = 'x';
    tail[79] = 'y'; // the name field's last byte, behind its NUL
    tail[1102] = 'z';
    tail[1103] = 'w'; // the text field's last byte, behind its NUL
    const std::string table[] = {
        Record(std::string(79, 'N'), std::string(1023, 'T'), -0.0, INT32_MIN, 0xff),
        tail,
        Record("Scale.Factor", "", std::numeric_limits<double>::quiet_NaN(), INT32_MAX, 2),
        Record("Scale.LessThan", "", -std::numeric_limits<double>::infinity()),
        Record("Move.X", "", std::numeric_limits<double>::denorm_min()),
        Record("File0", "/home/jörg/Aufträge/Vase \"2\".LPJ\n", 1e308),
        Record("Dir\xc3\xa9", "\t\r"),
    };
    std::string file;
    for (const std::string& r : table) file += r;
    WriteSettings(file);
    RegLoad();
    ASSERT_EQ(RegCount(), static_cast<int>(std::size(table)));
    ScriptedUserInterface ui;
    ASSERT_TRUE(RegSave());
    EXPECT_TRUE(ReadSettings() == file);

    // And the same through the setters: saved, loaded into an empty table and saved again.
    RegClear();
    SetProgramFilePath((m_dir / "KivoLathe").string());
    RegSetString(std::string(79, 'k').c_str(), std::string(1023, 'v'));
    RegSetFloat("Smooth.Factor", -1e-300);
    RegSetInt("UseTask", INT32_MIN);
    RegSetBool("Metric", true);
    RegSetString("MSDir", "");
    ASSERT_TRUE(RegSave());
    const std::string saved = ReadSettings();
    RegClear();
    SetProgramFilePath((m_dir / "KivoLathe").string());
    RegLoad();
    ASSERT_TRUE(RegSave());
    EXPECT_TRUE(ReadSettings() == saved);
    EXPECT_EQ(saved.size(), 5 * kRecord);
}

// A settings file that is no regular file (a folder, a link to /dev/zero, a pipe nobody writes
// to) is refused at once with a message; the settings start from their defaults.
TEST_F(RegTest, ASettingsFileThatIsNoRegularFileIsRefused)
{
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        fs::remove_all(SettingsFile());
        if (kind == 0)
            fs::create_directory(SettingsFile());
        else if (kind == 1)
            fs::create_symlink("/dev/zero", SettingsFile());
        else
            ASSERT_EQ(mkfifo(SettingsFile().c_str(), 0600), 0);
        const int code = RunInChild([] {
            ScriptedUserInterface ui;
            ui.AllowAnyMessage();
            RegSetInt("UseTask", 3);
            RegLoad();
            if (ui.Messages().size() != 1 || ui.Messages()[0].text.find("is not a regular file") == std::string::npos)
                return 11;
            return RegGetInt("UseTask", 0) == 3 ? 0 : 12; // the table was not replaced
        });
        EXPECT_EQ(code, 0) << "-1: the read did not return; 11: not the message; 12: the table changed";
    }
}

// Saving the settings onto a name that is no regular file (a folder, a pipe, a link to a device, a
// loop of links) is refused with its own message; nothing is opened, the target stays as it was.
TEST_F(RegTest, SavingOntoATargetThatIsNoRegularFileIsRefused)
{
    NotRegularTargets targets(m_dir, ".SETTINGS");
    targets.ExpectEachRefused(
        [&](const NotRegularTargets::Target& t, ScriptedUserInterface&) {
            SetProgramFilePath(t.stem); // the settings file always lies in the program's folder
            RegClear();                 // its name follows the program's
            RegSetInt("UseTask", 3);
            const bool saved = RegSave();
            EXPECT_EQ(FilesInFolder(), targets.Entries());
            return saved ? 0 : 1;
        },
        true);
}
