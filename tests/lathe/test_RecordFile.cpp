// The record files of the tool and the strategy are read only from regular files: a folder, a
// device (/dev/zero would pass for a record of zeros) or a pipe nobody writes to (which would
// make the open wait for ever) is refused at once with one clear message, and the record stays.
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/RecordFile.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace {

// Runs op on a fresh tool record that names the file "kept": op's result, or 20 when op changed the
// record.
int OnKeptTool(const std::function<int(Cnc&)>& op)
{
    auto tool = std::make_unique<Cnc>();
    CopyTextField(KL_FIELD(tool->fileName), "kept");
    const PARM before = *tool;
    const int r = op(*tool);
    return std::memcmp(&before, static_cast<const PARM*>(tool.get()), sizeof(PARM)) == 0 ? r : 20;
}

// Runs op on the default strategy under the shown name "kept": op's result, or 20 when op changed
// the record or the name.
int OnKeptStrategy(const std::function<int(T_STRATEGY&, std::string&)>& op)
{
    T_STRATEGY rec{};
    SetDefaultStrategy(rec);
    const T_STRATEGY before = rec;
    std::string name = "kept";
    const int r = op(rec, name);
    return std::memcmp(&before, &rec, sizeof rec) == 0 && name == "kept" ? r : 20;
}

} // namespace

TEST(RecordFile, OnlyRegularFilesAreRead)
{
    TempFolder dir;
    const std::string fifo = dir / "pipe.CNC";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir / "folder.MS";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string regular = dir / "regular.bin";
    WriteFileText(regular, std::string(100, 'x'));
    char buffer[64];
    EXPECT_EQ(ReadRecordFile(regular, buffer, sizeof buffer), RecordRead::Ok);

    using Load = std::function<int(const std::string&)>;
    const std::pair<const char*, Load> loaders[] = {
        {"tool", [](const std::string& f) { return OnKeptTool([&f](Cnc& tool) { return tool.LoadFile(f); }); }},
        {"strategy", [](const std::string& f) {
             return OnKeptStrategy([&f](T_STRATEGY& rec, std::string& name) { return LoadStrategyFile(rec, f, name); });
         }},
    };
    for (const std::string& file : {std::string("/dev/zero"), fifo, folder}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(RunInChild([&file] {
                      char b[64];
                      return static_cast<int>(ReadRecordFile(file, b, sizeof b));
                  }),
                  static_cast<int>(RecordRead::NotRegular));
        for (const auto& [what, load] : loaders) {
            SCOPED_TRACE(what);
            const int code = RunInChild([&load, &file] {
                ScriptedUserInterface ui;
                ui.AllowAnyMessage();
                const int r = load(file);
                if (r != 1)
                    return r == 20 ? 20 : 10;
                if (ui.Messages().size() != 1 || ui.Messages()[0].text.find("is not a regular file") == std::string::npos)
                    return 11;
                return 0;
            });
            EXPECT_EQ(code, 0) << "-1: the read did not return; 10: not refused; 11: not the message; 20: the record changed";
        }
    }
}

// The record files are written only over regular files: a folder, a pipe, a device or a loop of
// links is refused before anything is opened, with its own message; the target, the record and
// the name the dialog shows stay as they were.
TEST(RecordFile, OnlyRegularFilesAreWritten)
{
    TempFolder dir;
    using Save = std::function<int(const std::string&)>;
    const std::pair<const char*, Save> savers[] = {
        {"tool", [](const std::string& f) { return OnKeptTool([&f](Cnc& tool) { return tool.SaveFile(f); }); }},
        {"strategy", [](const std::string& f) {
             return OnKeptStrategy([&f](T_STRATEGY& rec, std::string& name) { return SaveStrategyFile(rec, f, name); });
         }},
    };
    for (const char* extension : {".CNC", ".MS"}) {
        NotRegularTargets targets(dir.path, extension);
        for (const auto& [what, save] : savers) {
            SCOPED_TRACE(what);
            targets.ExpectEachRefused([&save](const NotRegularTargets::Target& t, ScriptedUserInterface&) {
                const char bytes[16] = "record";
                EXPECT_EQ(WriteRecordFile(t.path, bytes, sizeof bytes),
                          t.loop ? WriteTarget::LinkLoop : WriteTarget::NotRegular);
                return save(t.path);
            });
        }
    }
    EXPECT_EQ(dir.Count(), 12u); // the targets of both extensions, no temporary file
}
