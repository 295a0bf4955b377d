// The import options dialog driven as a user would: it shows the stored options, OK stores the
// boxes and the backlash angle (a comma counts as the decimal point) in the readers' options and
// in the settings, Cancel changes neither, and Help opens its page.
#include "scan/ui/TfrmCYLImportOptions.h"

#include "core/Diverse.h"
#include "core/Reg.h"
#include "scan/Scanfile.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every test gets a fresh, not yet shown dialog on top of emptied settings and default options.
// The settings and ImportOptions are globals shared by the whole test program, so they are reset
// both before and after each test. Values a test writes to the settings after SetUp still reach
// the boxes, because the dialog takes them up when it is shown, not when it is built.
class ImportOptionsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegClear();
        ImportOptions = T_IMPORTOPTIONS();
        dlg = std::make_unique<TfrmCYLImportOptions>();
    }
    void TearDown() override
    {
        // The dialog goes first, while the globals it works on are still as the test left them.
        dlg.reset();
        RegClear();
        ImportOptions = T_IMPORTOPTIONS();
    }
    // Shows the dialog modally; while it runs, act on it and close it with OK or Cancel.
    int Run(const std::function<void(TfrmCYLImportOptions&)>& act, bool ok)
    {
        // exec() blocks until the dialog closes, so the actions must be queued beforehand: the
        // zero timer fires once exec() runs its event loop. With the dialog as context object, the
        // call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dlg.get(), [this, act, ok] {
            if (act)
                act(*dlg);
            (ok ? dlg->butOK : dlg->butCancel)->click();
        });
        return dlg->exec();
    }

    ScriptedUserInterface ui;
    std::unique_ptr<TfrmCYLImportOptions> dlg;
};

} // namespace

TEST_F(ImportOptionsDialog, FirstShowHasEveryBoxClearAndTheDefaultBacklash)
{
    // Proves that the checks in the callback ran; without it, a callback that was skipped would
    // pass unnoticed.
    bool seen = false;
    EXPECT_EQ(Run(
                  [&](TfrmCYLImportOptions& d) {
                      seen = true;
                      EXPECT_EQ(d.windowTitle(), "CYL Import options");
                      EXPECT_FALSE(d.cbDelSec->isChecked());
                      EXPECT_FALSE(d.cbKappa->isChecked());
                      EXPECT_FALSE(d.cbBacklash->isChecked());
                      EXPECT_FALSE(d.cbUnRoll->isChecked());
                      // isVisible() is false for every child of an unshown dialog, so this and the
                      // next check mean something only while exec() runs.
                      EXPECT_FALSE(d.cbUnRoll->isVisible());
                      EXPECT_TRUE(d.cbDelSec->isVisible());
                      EXPECT_EQ(d.edBacklash->text(), "0.01");
                      EXPECT_EQ(d.lblBacklash->text(), "Backlash [deg]");
                      EXPECT_EQ(d.cbDelSec->text(), "Delete every second scan section");
                      EXPECT_EQ(d.cbKappa->text(), "Reduce points in section based on curvature");
                      EXPECT_EQ(d.cbBacklash->text(), "Backlash compensation");
                      EXPECT_EQ(d.cbDelSec->toolTip(),
                                "In case of huge files you can delete every second scan section");
                      EXPECT_TRUE(d.butOK->isDefault());
                  },
                  false),
              QDialog::Rejected);
    EXPECT_TRUE(seen);
    // Cancel stored nothing.
    EXPECT_EQ(RegCount(), 0);
}

TEST_F(ImportOptionsDialog, OkStoresTheBoxesAndTheAngle)
{
    struct Case {
        const char* text;
        double angle;
    };
    // Unreadable text and an overflowing number both give 0, while trailing text after a number is
    // ignored: "-0.03deg" is stored as -0.03, sign included.
    for (const Case& c : {Case{"0,02", 0.02}, Case{" 0.5", 0.5}, Case{"abc", 0.0}, Case{"1e999", 0.0},
                          Case{"-0.03deg", -0.03}}) {
        SCOPED_TRACE(c.text);
        // The same dialog serves all cases, so the previous case's settings must go or its values
        // would be offered again.
        RegClear();
        ImportOptions = T_IMPORTOPTIONS();
        ImportOptions.BacklashDistance = 0.7; // not the dialog's
        EXPECT_EQ(Run(
                      [&](TfrmCYLImportOptions& d) {
                          d.cbBacklash->setChecked(true);
                          d.cbKappa->setChecked(true);
                          d.edBacklash->setText(c.text);
                      },
                      true),
                  QDialog::Accepted);
        EXPECT_TRUE(ImportOptions.Backlash);
        EXPECT_TRUE(ImportOptions.ReducePoints);
        EXPECT_FALSE(ImportOptions.DeleteEverySecondSection);
        EXPECT_FALSE(ImportOptions.UnRoll);
        EXPECT_DOUBLE_EQ(ImportOptions.BacklashAngle, c.angle);
        EXPECT_DOUBLE_EQ(ImportOptions.BacklashDistance, 0.7);
        // The fallback -1 matches no expected angle, so a key that was not written fails here. The
        // fallbacks below are likewise the opposite of the expected value, which shows that clear
        // boxes are stored too.
        EXPECT_DOUBLE_EQ(RegGetFloat("Import.Backlash.Cyl", -1), c.angle);
        EXPECT_TRUE(RegGetBool("Import.Backlash", false));
        EXPECT_TRUE(RegGetBool("Import.Kappa", false));
        EXPECT_FALSE(RegGetBool("Import.DelSec", true));
        EXPECT_FALSE(RegGetBool("Import.UnRoll", true));
    }
    // The next show offers what was stored.
    RegSetFloat("Import.Backlash.Cyl", 0.125);
    // ImportOptions still holds false and -0.03 from the last case, so the next show can only pass
    // by reading the settings. "Import.Backlash" remains true from that case.
    RegSetBool("Import.DelSec", true);
    Run(
        [](TfrmCYLImportOptions& d) {
            EXPECT_TRUE(d.cbDelSec->isChecked());
            EXPECT_TRUE(d.cbBacklash->isChecked());
            EXPECT_EQ(d.edBacklash->text(), "0.125");
        },
        false);
}

TEST_F(ImportOptionsDialog, CancelKeepsOptionsAndSettings)
{
    // Settings and options start out equal, and each edit below differs from them, so a write to
    // either store would show.
    RegSetBool("Import.DelSec", true);
    RegSetFloat("Import.Backlash.Cyl", 0.04);
    ImportOptions.DeleteEverySecondSection = true;
    ImportOptions.BacklashAngle = 0.04;
    EXPECT_EQ(Run(
                  [](TfrmCYLImportOptions& d) {
                      d.cbDelSec->setChecked(false);
                      d.cbKappa->setChecked(true);
                      d.edBacklash->setText("9");
                  },
                  false),
              QDialog::Rejected);
    EXPECT_TRUE(ImportOptions.DeleteEverySecondSection);
    EXPECT_FALSE(ImportOptions.ReducePoints);
    EXPECT_DOUBLE_EQ(ImportOptions.BacklashAngle, 0.04);
    EXPECT_TRUE(RegGetBool("Import.DelSec", false));
    // A negative index means the key does not exist; RegGetBool could not tell that from a stored
    // false.
    EXPECT_LT(FindSetting("Import.Kappa"), 0);
    EXPECT_DOUBLE_EQ(RegGetFloat("Import.Backlash.Cyl", -1), 0.04);
}

TEST_F(ImportOptionsDialog, UnrollFollowsTheStoredSettingThoughItsBoxIsHidden)
{
    RegSetBool("Import.UnRoll", true);
    // ImportOptions.UnRoll is false at this point, so the true expected below must come from the
    // setting, carried through the hidden box by OK.
    Run({}, true);
    EXPECT_TRUE(ImportOptions.UnRoll);
    EXPECT_TRUE(RegGetBool("Import.UnRoll", false));
}

TEST_F(ImportOptionsDialog, HelpOpensItsPageBesideTheProgram)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // Only the folder part matters: no file of this name is created, and the page is looked up in
    // "Html Files" next to it.
    SetProgramFilePath(folder + "KivoLathe");
    std::filesystem::create_directory(folder + "Html Files");
    std::ofstream(folder + "Html Files/CYL_Import_Options.htm") << "<html></html>";
    dlg->butHelp->click();
    // The path is global too and TearDown does not reset it.
    SetProgramFilePath("");
    EXPECT_EQ(ui.OpenedDocuments(), std::vector<std::string>{folder + "Html Files/CYL_Import_Options.htm"});
    EXPECT_TRUE(ui.Messages().empty());
}
