// The program's cursors and icon: painted pictures in their slots, and the failure paths of a
// missing resource (one error box, the other slots still loaded, the default cursor kept).
#include "app/Resinterface.h"

#include "tests/support/ScriptedUserInterface.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Opaque pixels of a picture; a drawn picture has some, and not all of them.
int OpaquePixels(const QPixmap& pm)
{
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    // Only pixels with alpha above 128 count, so faint, half-transparent edge pixels are left out.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 128)
                ++n;
    return n;
}

// The cursor slots and the missing marks outlive a single test, so they are reset around each one;
// otherwise a slot filled by one test could satisfy the checks of the next.
class Resources : public ::testing::Test {
protected:
    void SetUp() override { ClearCursorSlots(); }
    void TearDown() override
    {
        // These are the names the tests below mark as missing. A test that hides another name must
        // add it here, or the mark stays set for the tests after it.
        for (const char* n : {"ZOOM", "HAMMER3", "KIVO_ICON_32X32"})
            SetResourceMissing(n, false);
        ClearCursorSlots();
    }
    ScriptedUserInterface ui;
};

} // namespace

TEST_F(Resources, EveryCursorAndTheIconArePainted)
{
    for (const char* n : {"PAN", "ROT", "ZOOM", "WINDOW", "HAMMER1", "HAMMER5", "HAMMER8", "KIVO_ICON_32X32"}) {
        const QPixmap pm = ResourcePixmap(n);
        ASSERT_FALSE(pm.isNull()) << n;
        EXPECT_EQ(pm.size(), QSize(32, 32)) << n;
        const int opaque = OpaquePixels(pm);
        EXPECT_GT(opaque, 20) << n;
        if (std::string(n) != "KIVO_ICON_32X32") {
            // Half the square is 512 of 1024 pixels. The icon is exempt because it may fill its
            // square.
            EXPECT_LT(opaque, 32 * 32 / 2) << n << ": a cursor leaves most of its square clear";
        }
    }
    // The frames end at HAMMER8; an unknown name gives a null pixmap.
    EXPECT_TRUE(ResourcePixmap("HAMMER9").isNull());
    // The busy animation moves: neighbouring frames differ.
    EXPECT_NE(ResourcePixmap("HAMMER1").toImage(), ResourcePixmap("HAMMER2").toImage());

    // The result is a failure flag: false means that every view cursor was loaded.
    EXPECT_FALSE(LoadCursors());
    LoadHammerCursors();
    for (int slot : {1, 2, 3, 4, 21, 22, 23, 24, 25, 26, 27, 28})
        EXPECT_TRUE(IsCursorSlotLoaded(slot)) << slot;
    // Neither loader fills slot 5, so asking for its cursor falls back to the arrow.
    EXPECT_FALSE(IsCursorSlotLoaded(5));
    EXPECT_EQ(SlotCursor(5).shape(), Qt::ArrowCursor);
    EXPECT_EQ(SlotCursor(crPan).shape(), Qt::BitmapCursor);
    // The caller owns the returned icon, hence the unique_ptr.
    std::unique_ptr<QIcon> icon(LoadIconResource("KIVO_ICON_32X32"));
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->isNull());
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(Resources, AMissingViewCursorStopsTheRest)
{
    SetResourceMissing("ZOOM", true);
    ui.ExpectMessage("");
    EXPECT_TRUE(LoadCursors());
    EXPECT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].caption, "Velmarix Last Error");
    // Pan and rotate load before zoom and stay; window comes after it and is never reached, though
    // its own picture is available.
    EXPECT_TRUE(IsCursorSlotLoaded(crPan));
    EXPECT_TRUE(IsCursorSlotLoaded(crRot));
    EXPECT_FALSE(IsCursorSlotLoaded(crZoom));
    EXPECT_FALSE(IsCursorSlotLoaded(crWindow));
    EXPECT_EQ(SlotCursor(crWindow).shape(), Qt::ArrowCursor);
}

TEST_F(Resources, AMissingHammerFrameLeavesTheOthers)
{
    SetResourceMissing("HAMMER3", true);
    ui.ExpectMessage("");
    LoadHammerCursors();
    EXPECT_EQ(ui.Messages().size(), 1u);
    // HAMMER3 is the third frame, so k = 2 is the only empty slot; unlike LoadCursors, this loader
    // carries on after a failure.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(IsCursorSlotLoaded(crHammer1 + k), k != 2) << k;
}

TEST_F(Resources, AMissingIconIsReportedAndGivesNone)
{
    SetResourceMissing("KIVO_ICON_32X32", true);
    ui.ExpectMessage("");
    // Failure gives a null pointer, not an empty icon, so callers must test for it.
    EXPECT_EQ(LoadIconResource("KIVO_ICON_32X32"), nullptr);
    EXPECT_EQ(ui.Messages().size(), 1u);
}
