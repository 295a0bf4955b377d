// The settings dialog driven as a user would: it shows the settings and the view's mouse scheme,
// OK stores every control (read back from the settings store), Cancel and ESC put back the
// display units the list changed at once, the job list is bounded by twice the processor count.

#include "app/TfrmSettings.h"

#include "appstate/VIEW.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <sched.h>
#include <string>
#include <vector>

namespace {

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_metric = MetricUnits;
        std::memcpy(&m_view, &View, sizeof(VIEW));
        std::memset(&View, 0, sizeof View);
        SetViewDefaults();
        RegClear();
        MetricUnits = true;
    }
    void TearDown() override
    {
        RegClear();
        MetricUnits = m_metric;
        std::memcpy(&View, &m_view, sizeof(VIEW));
    }
    void Show()
    {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    // A check box is hit on its mark and text, not across the whole width of its cell.
    static void Click(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    static std::vector<unsigned char> ViewBytes()
    {
        std::vector<unsigned char> b(sizeof(VIEW));
        std::memcpy(b.data(), &View, sizeof(VIEW));
        return b;
    }

    ScriptedUserInterface ui;
    TfrmSettings dlg;

private:
    bool m_metric = true;
    VIEW m_view{};
};

} // namespace

TEST_F(SettingsDialog, ShowsTheSettingsAndTheMouseScheme)
{
    View.MouseScheme = 1;
    View.WheelFactor = -1;
    RegSet(RegKeys::Undo, true);
    RegSet(RegKeys::ScaleFactor, 2.5);
    MetricUnits = false;
    Show();
    EXPECT_EQ(dlg.windowTitle(), "Settings");
    EXPECT_TRUE(dlg.windowFlags() & Qt::Tool);
    EXPECT_EQ(dlg.cbUnits->currentIndex(), 1);
    EXPECT_EQ(dlg.cbUnits->itemText(0), "Millimeters [mm]");
    EXPECT_EQ(dlg.cbUnits->itemText(1), "Imperial [\"]");
    EXPECT_TRUE(dlg.rbShortcutB->isChecked());
    EXPECT_FALSE(dlg.rbShortcutA->isChecked());
    EXPECT_TRUE(dlg.rbWheelUp->isChecked());
    EXPECT_FALSE(dlg.rbWheelDown->isChecked());
    EXPECT_TRUE(dlg.cbUndo->isChecked());
    EXPECT_FALSE(dlg.cbScale->isChecked());
    EXPECT_TRUE(dlg.cbScaleAsk->isChecked()); // the defaults
    EXPECT_EQ(dlg.edLessThan->text(), "10");
    EXPECT_EQ(dlg.edFactor->text(), "2.5");
    // "Scale import" off: the rest of its page is disabled.
    for (QWidget* w : std::vector<QWidget*>{dlg.cbScaleAsk, dlg.edLessThan, dlg.edFactor})
        EXPECT_FALSE(w->isEnabled());
    Click(dlg.cbScale);
    for (QWidget* w : std::vector<QWidget*>{dlg.cbScaleAsk, dlg.edLessThan, dlg.edFactor})
        EXPECT_TRUE(w->isEnabled());

    const int cpus = ProcessorCount();
    EXPECT_EQ(dlg.lblProcessors->text(), cpus < 2 ? QString("Your PC has only 1 processor")
                                                  : QString("Your PC has %1 multi-processors").arg(cpus));
    ASSERT_EQ(dlg.cbTasks->count(), 2 * cpus);
    EXPECT_EQ(dlg.cbTasks->itemText(0), "1");
    EXPECT_EQ(dlg.cbTasks->itemText(2 * cpus - 1), QString::number(2 * cpus));
    EXPECT_EQ(dlg.cbTasks->currentIndex(), 2 * cpus - 1); // no "UseTask": DefaultTaskCount()
    dlg.reject();
    EXPECT_EQ(RegGet(RegKeys::Scale), false); // Cancel stores nothing
}

TEST_F(SettingsDialog, OkStoresEveryControl)
{
    Show();
    dlg.cbUnits->setCurrentIndex(1);
    EXPECT_FALSE(MetricUnits); // at once
    Click(dlg.rbShortcutB);
    Click(dlg.rbWheelUp);
    Click(dlg.cbUndo);
    Click(dlg.cbScale);
    Click(dlg.cbScaleAsk);
    Type(dlg.edLessThan, "12,5");
    Type(dlg.edFactor, "25,4");
    dlg.cbTasks->setCurrentIndex(0);
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(MetricUnits);
    EXPECT_EQ(+View.MouseScheme, 1);
    EXPECT_EQ(+View.WheelFactor, -1);
    EXPECT_TRUE(RegGet(RegKeys::Undo));
    EXPECT_TRUE(RegGet(RegKeys::Scale));
    EXPECT_FALSE(RegGet(RegKeys::ScaleAsk));
    EXPECT_EQ(RegGet(RegKeys::ScaleLessThan), 12.5);
    EXPECT_EQ(RegGet(RegKeys::ScaleFactor), 25.4);
    EXPECT_EQ(RegGetInt("UseTask", -7), 1);
    EXPECT_TRUE(ui.Messages().empty());

    // Back again: the other choices, and text that is no number stored as 0, also while the
    // scale page is disabled.
    Show();
    dlg.cbUnits->setCurrentIndex(0);
    Click(dlg.rbShortcutA);
    Click(dlg.rbWheelDown);
    Click(dlg.cbUndo);
    Click(dlg.cbScale);
    EXPECT_FALSE(dlg.edFactor->isEnabled());
    dlg.edFactor->setText("abc");
    dlg.edLessThan->setText("inf");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_TRUE(MetricUnits);
    EXPECT_EQ(+View.MouseScheme, 0);
    EXPECT_EQ(+View.WheelFactor, 1);
    EXPECT_FALSE(RegGet(RegKeys::Undo));
    EXPECT_FALSE(RegGet(RegKeys::Scale));
    EXPECT_EQ(RegGet(RegKeys::ScaleFactor), 0.0);
    EXPECT_EQ(RegGet(RegKeys::ScaleLessThan), 0.0);
}

TEST_F(SettingsDialog, CancelAndEscapePutBackTheUnitsAndStoreNothing)
{
    for (bool metric : {true, false}) {
        for (int way = 0; way < 2; ++way) {
            MetricUnits = metric;
            const auto before = ViewBytes();
            Show();
            dlg.cbUnits->setCurrentIndex(metric ? 1 : 0);
            EXPECT_EQ(MetricUnits, !metric);
            Click(dlg.rbShortcutB);
            Click(dlg.cbUndo);
            if (way == 0)
                QTest::mouseClick(dlg.butCancel, Qt::LeftButton);
            else
                QTest::keyClick(&dlg, Qt::Key_Escape);
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), QDialog::Rejected);
            EXPECT_EQ(MetricUnits, metric) << way;
            EXPECT_EQ(RegCount(), 0);
            EXPECT_TRUE(ViewBytes() == before);
        }
    }
}

TEST_F(SettingsDialog, JobCountIsBoundedByTwiceTheProcessors)
{
    const int most = DefaultTaskCount();
    struct Case {
        int stored, shown, okStores;
    } cases[] = {{most + 4, most - 1, most}, {1, 0, 1}, {0, -1, 0}, {-3, -1, 0}};
    for (const Case& c : cases) {
        RegSetInt("UseTask", c.stored);
        Show();
        EXPECT_EQ(dlg.cbTasks->currentIndex(), c.shown) << c.stored;
        QTest::mouseClick(dlg.butOK, Qt::LeftButton);
        EXPECT_EQ(RegGetInt("UseTask", -99), c.okStores) << c.stored;
    }
}

TEST_F(SettingsDialog, EveryTabTitleShowsWhole)
{
    Show();
    EXPECT_NEAR(dlg.devicePixelRatio(), ScaleOfTheRun(), 1e-9);
    EXPECT_EQ(dlg.pcSettings->count(), 5);
    EXPECT_EQ(TabTitleFaults(dlg.pcSettings), "");
    dlg.reject();
}

// The processors the page names and the job list it offers are those the program may run on: a
// program pinned to one CPU (taskset -c, a container's CPU set) shows one processor and two jobs,
// however many the machine has.
TEST_F(SettingsDialog, MultiCorePageFollowsTheCpusTheProgramMayRunOn)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &all))
        ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    Show();
    const std::string label = dlg.lblProcessors->text().toStdString();
    const int jobs = dlg.cbTasks->count();
    dlg.reject();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(label, "Your PC has only 1 processor");
    EXPECT_EQ(jobs, 2);
}
