// The post-processor dialog driven as a user would: it shows the options and the lathe axes,
// OK stores what the controls show (an extension typed with a dot without it, the duration
// factor as a whole number of at least 1, "-X" and "-Y" as letters with their sign flips),
// Cancel changes nothing, the hidden pages carry their values through, and OK with a calculated
// tool path asks for the NC file and writes it again through the main window.

#include "post/ui/Postprocessorform.h"

#include "appstate/MainWindowServices.h"
#include "lathe/Pathlib.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

double Val(double v) { return v; }

class FakeServices : public IMainWindowServices {
public:
    std::vector<std::string> calls;
    bool cancelFile = false;
    std::string runFile;
    int runQuiet = -1;

    void RequestRedraw() override {}
    void ZoomToBox(const CVec3&, const CVec3&) override {}
    void MarkProjectChanged() override { calls.push_back("MarkProjectChanged"); }
    void BackupScanForUndo() override {}
    void DropUndoBackup() override {}
    void UpdateMenuState(int) override {}
    bool AskCncOutputFile(std::string& fileName) override
    {
        calls.push_back("AskCncOutputFile");
        if (!cancelFile)
            fileName = "/tmp/part.NC";
        return cancelFile;
    }
    int RunPostProcessor(const std::string& fileName, int quiet) override
    {
        calls.push_back("RunPostProcessor");
        runFile = fileName;
        runQuiet = quiet;
        return 0;
    }
    void UpdateSupports(CTriangleMesh*) override {}
    CTriangleMesh* CurrentScan() override { return nullptr; }
    // (also the main window's scan replacement, where the interface has it)
    void ReplaceCurrentScan(CTriangleMesh*) {}
};

class PostDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&PostOptions, 0, sizeof PostOptions);
        SetDefaultPostOptions(PostOptions);
        std::memset(&MachineDef, 0, sizeof MachineDef);
        SetDefaultMachine(MachineDef);
        previous = InstallMainServices(&services);
        InitToolPathStore();
        ClearToolPath();
        form = std::make_unique<TfrmPost>();
    }
    void TearDown() override
    {
        form.reset();
        ClearToolPath();
        InstallMainServices(previous);
    }
    // Shows the dialog modally, runs act inside it, then returns the dialog's result.
    int Run(const std::function<void()>& act)
    {
        QTimer::singleShot(0, form.get(), act);
        return form->exec();
    }
    void Ok() { QTest::mouseClick(form->butOK, Qt::LeftButton); }

    FakeServices services;
    IMainWindowServices* previous = nullptr;
    ScriptedUserInterface ui;
    std::unique_ptr<TfrmPost> form;
};

} // namespace

TEST(PostDialogTexts, ExtensionAndDurationFactor)
{
    struct {
        const char* typed;
        const char* stored;
    } ext[] = {{".nc", "nc"}, {"nc", "nc"}, {". tap", "tap"}, {"", ""}, {"a/b", "ab"}, {"..x", ".x"},
               {"abcdefghijkl", "abcdefghi"}};
    for (const auto& c : ext)
        EXPECT_EQ(CleanExtensionText(c.typed), c.stored) << c.typed;

    struct {
        const char* typed;
        double factor;
    } dur[] = {{"1.9", 1}, {"0.5", 1}, {"2,5", 2}, {"abc", 1}, {"-3", 1}, {"3", 3}, {"12.99", 12}};
    for (const auto& c : dur)
        EXPECT_EQ(DurationFactorFromText(c.typed), c.factor) << c.typed;
}

TEST_F(PostDialog, ShowsTheRecordsAndHidesTheTwoPages)
{
    PostOptions.askComment = 0;
    std::strcpy(PostOptions.commentPrefix, "[");
    std::strcpy(PostOptions.commentSuffix, "]");
    PostOptions.durationFactor = 2.345;
    Run([this] {
        EXPECT_EQ(form->PageControl->count(), 4);
        EXPECT_EQ(form->PageControl->indexOf(form->tsOptions), -1);
        EXPECT_EQ(form->PageControl->indexOf(form->ts5Axis), -1);
        // The defaults R = Z, V = A, Z = X.
        EXPECT_EQ(form->cbRAxis->currentText(), "Z");
        EXPECT_EQ(form->cbVAxis->currentText(), "A");
        EXPECT_EQ(form->cbZAxis->currentText(), "X");
        EXPECT_EQ(form->cbRAxis->count(), 27);
        EXPECT_EQ(form->cbVAxis->count(), 26);
        EXPECT_EQ(form->cbZAxis->itemText(26), "-X");
        EXPECT_EQ(form->lblPreview->text(), "[This is a comment]");
        EXPECT_FALSE(form->edRemarkBefore->isEnabled());
        EXPECT_EQ(form->edPpExt->text(), "NC");
        EXPECT_TRUE(form->chkPpExt->isChecked());
        EXPECT_TRUE(form->edPpExt->isEnabled());
        EXPECT_EQ(form->edDurationFactor->text(), "2.35");
        // Typing updates the preview at once; the check boxes enable their edits.
        form->edRemarkBefore->setText("(");
        EXPECT_EQ(form->lblPreview->text(), "(This is a comment]");
        form->cbRemark->click();
        EXPECT_TRUE(form->edRemarkBefore->isEnabled());
        EXPECT_TRUE(form->edRemarkAfter->isEnabled());
        form->chkPpExt->click();
        EXPECT_FALSE(form->edPpExt->isEnabled());
        QTest::mouseClick(form->butCancel, Qt::LeftButton);
    });
    // Cancel: nothing stored.
    EXPECT_STREQ(PostOptions.commentPrefix, "[");
    EXPECT_EQ(PostOptions.askComment, 0);
    EXPECT_STREQ(PostOptions.extension, "NC");
    EXPECT_EQ(Val(PostOptions.durationFactor), 2.345);
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(PostDialog, OkStoresWhatTheControlsShow)
{
    const T_PPOPTIONS before = PostOptions;
    const int r = Run([this] {
        form->cbRemark->setChecked(true);
        form->edRemarkBefore->setText("[");
        form->edRemarkAfter->setText("]");
        form->chkPpExt->setChecked(true);
        form->edPpExt->setText(".tap");
        form->edDurationFactor->setText("2,5");
        form->cbZAxis->setCurrentIndex(26); // "-X"
        form->cbRAxis->setCurrentIndex(26); // "-Y"
        form->cbVAxis->setCurrentText("C");
        form->chkReverseV->setChecked(true);
        Ok();
    });
    EXPECT_EQ(r, QDialog::Accepted);
    EXPECT_EQ(PostOptions.askComment, 1);
    EXPECT_STREQ(PostOptions.commentPrefix, "[");
    EXPECT_STREQ(PostOptions.commentSuffix, "]");
    EXPECT_STREQ(PostOptions.extension, "tap");
    EXPECT_EQ(Val(PostOptions.durationFactor), 2.0);
    EXPECT_EQ(MachineDef.latheZLetter, 'X');
    EXPECT_EQ(MachineDef.negateZ, 1);
    EXPECT_EQ(MachineDef.rLetter, 'Y');
    EXPECT_EQ(MachineDef.negateR, 1);
    EXPECT_EQ(MachineDef.vLetter, 'C');
    EXPECT_EQ(MachineDef.reverseV, 1);
    // The hidden page carried its values through.
    EXPECT_EQ(PostOptions.compact, before.compact);
    EXPECT_EQ(PostOptions.radiusOutput, before.radiusOutput);
    EXPECT_EQ(PostOptions.incremental, before.incremental);
    EXPECT_EQ(PostOptions.blockNumbers, before.blockNumbers);
    EXPECT_NEAR(Val(PostOptions.maxChordError), Val(before.maxChordError), 1e-3);
    EXPECT_EQ(CheckPostOptions(PostOptions), nullptr);
    EXPECT_EQ(CheckMachine(MachineDef), nullptr);
    // Without a calculated path nothing is written.
    EXPECT_TRUE(services.calls.empty());

    // Reopened: "-X" and "-Y" again; unchecking the extension stores none.
    Run([this] {
        EXPECT_EQ(form->cbZAxis->currentText(), "-X");
        EXPECT_EQ(form->cbRAxis->currentText(), "-Y");
        EXPECT_TRUE(form->chkReverseV->isChecked());
        form->chkPpExt->setChecked(false);
        form->edDurationFactor->setText("0.5");
        Ok();
    });
    EXPECT_STREQ(PostOptions.extension, "");
    EXPECT_EQ(Val(PostOptions.durationFactor), 1.0);
}

TEST_F(PostDialog, OkWithACalculatedPathWritesTheProgramAgain)
{
    ToolPath.PushBack(DPOLARf3{});
    SetToolPathPresent();
    Run([this] { Ok(); });
    ASSERT_EQ(services.calls.size(), 2u);
    EXPECT_EQ(services.calls[0], "AskCncOutputFile");
    EXPECT_EQ(services.calls[1], "RunPostProcessor");
    EXPECT_EQ(services.runFile, "/tmp/part.NC");
    EXPECT_EQ(services.runQuiet, 0);

    // A cancelled file dialog writes nothing; the settings stay stored.
    services.calls.clear();
    services.cancelFile = true;
    Run([this] {
        form->edDurationFactor->setText("4");
        Ok();
    });
    ASSERT_EQ(services.calls.size(), 1u);
    EXPECT_EQ(services.calls[0], "AskCncOutputFile");
    EXPECT_EQ(Val(PostOptions.durationFactor), 4.0);
}

TEST_F(PostDialog, EveryTabTitleShowsWhole)
{
    Run([this] {
        EXPECT_NEAR(form->devicePixelRatio(), ScaleOfTheRun(), 1e-9);
        EXPECT_EQ(form->PageControl->count(), 4);
        // At least the form's own size, also at the smallest size the user can make it.
        EXPECT_GE(form->width(), 479);
        EXPECT_GE(form->height(), 422);
        EXPECT_EQ(TabTitleFaults(form->PageControl), "");
        form->reject();
    });
}
