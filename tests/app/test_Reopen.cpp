// The recent-file list: its order, the 25 places, case-insensitive names, the settings keys, the
// cleaning of deleted files, and the "Reopen" submenu of the real main window.
#include "app/Reopen.h"

#include "app/Document.h"
#include "app/MenuState.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class RecentFileList : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        RegClear();
        ClearRecentFiles();
    }
    void TearDown() override
    {
        ClearRecentFiles();
        RegClear();
    }
    // An existing project file.
    std::string Make(const std::string& name)
    {
        const std::string p = folder + name;
        std::ofstream(p) << "x";
        return p;
    }
    std::vector<std::string> List() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < RecentFileCount; ++i)
            v.push_back(GetRecentFile(i));
        return v;
    }
    // The expected list: the names given, then empty places.
    static std::vector<std::string> Expect(std::vector<std::string> names)
    {
        names.resize(RecentFileCount);
        return names;
    }

    QTemporaryDir dir;
    std::string folder;
};

} // namespace

TEST_F(RecentFileList, AddPutsANewNameFirstAndKeepsTwentyFivePlaces)
{
    for (int i = 0; i < 25; ++i)
        AddRecentFile("/p/" + std::to_string(i) + ".LPJ");
    EXPECT_EQ(GetRecentFile(0), "/p/24.LPJ");
    EXPECT_EQ(GetRecentFile(24), "/p/0.LPJ");
    // A name already listed (in any case) changes nothing.
    AddRecentFile("/P/3.lpj");
    EXPECT_EQ(GetRecentFile(0), "/p/24.LPJ");
    EXPECT_EQ(GetRecentFile(21), "/p/3.LPJ");
    // A 26th distinct name drops the oldest.
    AddRecentFile("/p/new.LPJ");
    EXPECT_EQ(GetRecentFile(0), "/p/new.LPJ");
    EXPECT_EQ(GetRecentFile(1), "/p/24.LPJ");
    EXPECT_EQ(GetRecentFile(24), "/p/1.LPJ");
    for (const std::string& e : List())
        EXPECT_NE(e, "/p/0.LPJ");
    EXPECT_EQ(GetRecentFile(-1), "");
    EXPECT_EQ(GetRecentFile(25), "");
}

TEST_F(RecentFileList, RemoveClosesTheGap)
{
    for (const char* n : {"/c", "/b", "/a"})
        AddRecentFile(n);
    RemoveRecentFile("/B");
    EXPECT_EQ(List(), Expect({"/a", "/c"}));
    RemoveRecentFile("/missing"); // nothing listed: nothing changes
    EXPECT_EQ(List(), Expect({"/a", "/c"}));
    // A full list: the last place becomes empty.
    ClearRecentFiles();
    for (int i = 0; i < 25; ++i)
        AddRecentFile("/f" + std::to_string(i));
    RemoveRecentFile("/f24");
    EXPECT_EQ(GetRecentFile(0), "/f23");
    EXPECT_EQ(GetRecentFile(23), "/f0");
    EXPECT_EQ(GetRecentFile(24), "");
}

TEST_F(RecentFileList, CurrentFileMovesToTheTopOnce)
{
    EXPECT_EQ(SetCurrentRecentFile(""), 1);
    EXPECT_EQ(List(), Expect({}));
    // Entries 0 to 9.
    for (int i = 9; i >= 0; --i)
        AddRecentFile("/e" + std::to_string(i));
    // Opening entry 5 moves it to the top, entries 0 to 4 down by one.
    EXPECT_EQ(SetCurrentRecentFile("/e5"), 0);
    EXPECT_EQ(CurrentRecentFile, "/e5");
    EXPECT_EQ(List(), Expect({"/e5", "/e0", "/e1", "/e2", "/e3", "/e4", "/e6", "/e7", "/e8", "/e9"}));
    // Saving it under its own name (in another case) changes nothing in the order.
    EXPECT_EQ(SetCurrentRecentFile("/E5"), 0);
    EXPECT_EQ(GetRecentFile(0), "/E5");
    EXPECT_EQ(GetRecentFile(1), "/e0");
    EXPECT_EQ(GetRecentFile(9), "/e9");
    EXPECT_EQ(GetRecentFile(10), "");
    // A new project: the one open before stays listed, below it.
    EXPECT_EQ(SetCurrentRecentFile("/new"), 0);
    EXPECT_EQ(GetRecentFile(0), "/new");
    EXPECT_EQ(GetRecentFile(1), "/E5");
}

TEST_F(RecentFileList, SettingsKeysWrittenAndReadBackSkippingMissingFiles)
{
    const std::string a = Make("a.LPJ"), b = Make("b.LPJ"), c = Make("c.LPJ");
    RegSetString("File0", a);
    RegSetString("File1", folder + "gone.LPJ");
    RegSetString("File2", c);
    LoadRecentFiles();
    EXPECT_EQ(List(), Expect({a, c}));

    // Saving adds the open project first and writes all 25 keys.
    CurrentRecentFile = b;
    SaveRecentFiles();
    EXPECT_EQ(RegGetString("File0", "?"), b);
    EXPECT_EQ(RegGetString("File1", "?"), a);
    EXPECT_EQ(RegGetString("File2", "?"), c);
    for (int i = 3; i < 25; ++i) {
        EXPECT_GE(FindSetting(("File" + std::to_string(i)).c_str()), 0) << i;
        EXPECT_EQ(RegGetString(("File" + std::to_string(i)).c_str(), "?"), "") << i;
    }
    EXPECT_LT(FindSetting("File25"), 0);
    // Read back: the same list.
    ClearRecentFiles();
    LoadRecentFiles();
    EXPECT_EQ(List(), Expect({b, a, c}));
}

TEST_F(RecentFileList, DeletedFilesLeaveAnEmptyPlaceUntilTheListIsReadAgain)
{
    const std::string a = Make("a.LPJ"), b = Make("b.LPJ"), c = Make("c.LPJ");
    for (const std::string& n : {c, b, a})
        AddRecentFile(n);
    std::remove(b.c_str());
    UpdateReopenMenu();
    EXPECT_EQ(List(), Expect({a, "", c}));
    SaveRecentFiles();
    LoadRecentFiles();
    EXPECT_EQ(List(), Expect({a, c}));
}

// The submenu of the real window: items follow the list, hidden when empty; a click opens the
// project after the save question.
TEST_F(RecentFileList, ReopenSubmenuOfTheMainWindow)
{
    ScriptedUserInterface ui;
    SetProgramFilePath(folder + "KivoLathe");
    Hooks() = DocumentHooks();
    std::memset(&View, 0, sizeof View);
    LPJ = T_LPJ();
    const std::string a = Make("a&b.LPJ"), b = Make("b.LPJ");
    RegSetString("File0", a);
    RegSetString("File1", b);
    RegSave(); // the window reads the settings file at start-up
    RegClear();
    {
        auto window = std::make_unique<TfrmMain>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 3000));
        QAction* reopen = window->CommandAction(MainCommand::FileReopen);
        ASSERT_TRUE(reopen->isVisible());
        ASSERT_NE(reopen->menu(), nullptr);
        EXPECT_EQ(List(), Expect({a, b}));
        ASSERT_NE(ReopenMenuItem(0), nullptr);
        EXPECT_EQ(reopen->menu()->actions().size(), 25);
        EXPECT_EQ(ReopenMenuItem(0)->text().replace("&&", "&").toStdString(), a);
        EXPECT_EQ(ReopenMenuItem(1)->text().toStdString(), b);
        EXPECT_TRUE(ReopenMenuItem(1)->isVisible());
        EXPECT_FALSE(ReopenMenuItem(2)->isVisible());
        EXPECT_EQ(ReopenMenuItem(3)->data().toInt(), 3);

        // Opening the File menu cleans the list.
        std::remove(b.c_str());
        emit window->MenuOf(MainMenu::File)->aboutToShow();
        EXPECT_FALSE(ReopenMenuItem(1)->isVisible());
        EXPECT_EQ(GetRecentFile(1), "");

        // A click opens the project of the item (no scan: no save question).
        std::vector<std::string> opened;
        Hooks().LoadProject = [&](const std::string& n) {
            opened.push_back(n);
            return 0;
        };
        ReopenMenuItem(0)->trigger();
        EXPECT_EQ(opened, std::vector<std::string>{a});
        // A new project writes the list back and reads it again.
        SetCurrentRecentFile(b);
        window->NewProject();
        EXPECT_EQ(RegGetString("File0", "?"), b);
        EXPECT_EQ(List(), Expect({a})); // b does not exist
    }
    // The exit writes the list to the settings, the open project first.
    EXPECT_EQ(RegGetString("File0", "?"), b);
    EXPECT_EQ(RegGetString("File1", "?"), a);
    Hooks() = DocumentHooks();
    SetProgramFilePath("");
}
