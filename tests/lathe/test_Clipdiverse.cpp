// Rectangle clipping of the saw's gouge check, worked by hand.

#include "lathe/Clipdiverse.h"

#include <gtest/gtest.h>

TEST(Clipdiverse, OutcodesDecideVerticalThenHorizontal)
{
    struct Case {
        double x, y;
        int code;
    } cases[] = {
        {5, 5, 0}, {5, 11, CLIP_ABOVE}, {5, -1, CLIP_BELOW}, {11, 5, CLIP_RIGHT}, {-1, 5, CLIP_LEFT},
        {11, 11, CLIP_ABOVE | CLIP_RIGHT}, {-1, -1, CLIP_BELOW | CLIP_LEFT}, {0, 10, 0}, {10, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ClipOutcode(0, 0, 10, 10, c.x, c.y), c.code) << c.x << " " << c.y;
}

TEST(Clipdiverse, SegmentsAreCutToTheRectangle)
{
    double x1 = -5, y1 = 5, x2 = 15, y2 = 5;
    ASSERT_TRUE(ClipSegmentToRect(0, 0, 10, 10, x1, y1, x2, y2));
    EXPECT_DOUBLE_EQ(x1, 0);
    EXPECT_DOUBLE_EQ(x2, 10);
    EXPECT_DOUBLE_EQ(y1, 5);
    // Diagonal through two sides.
    x1 = -2, y1 = 3, x2 = 4, y2 = 15;
    ASSERT_TRUE(ClipSegmentToRect(0, 0, 10, 10, x1, y1, x2, y2));
    EXPECT_DOUBLE_EQ(x1, 0);
    EXPECT_DOUBLE_EQ(y1, 7);
    EXPECT_DOUBLE_EQ(x2, 1.5);
    EXPECT_DOUBLE_EQ(y2, 10);
    // Wholly inside stays; past a corner is rejected.
    x1 = 1, y1 = 1, x2 = 2, y2 = 3;
    ASSERT_TRUE(ClipSegmentToRect(0, 0, 10, 10, x1, y1, x2, y2));
    EXPECT_EQ(x2, 2);
    x1 = 8, y1 = 13, x2 = 13, y2 = 8;
    EXPECT_FALSE(ClipSegmentToRect(0, 0, 10, 10, x1, y1, x2, y2));
}

TEST(Clipdiverse, HighestPointOverTheRectangle)
{
    // Rising along x from height 0 at x = -10 to 20 at x = 10, over the rectangle 0..5.
    EXPECT_DOUBLE_EQ(SegmentMaxHeightInRect(0, -1, 5, 1, CVec3(-10, 0, 0), CVec3(10, 0, 20)), 15.0);
    // Along y when x does not change.
    EXPECT_DOUBLE_EQ(SegmentMaxHeightInRect(-1, 0, 1, 4, CVec3(0, -4, 8), CVec3(0, 8, -4)), 4.0);
    // Entirely outside.
    EXPECT_EQ(SegmentMaxHeightInRect(0, 0, 1, 1, CVec3(2, 2, 5), CVec3(3, 3, 9)), CLIP_NOTHING);
    EXPECT_EQ(CLIP_NOTHING, -3.4028234663852886e38);
    // End points sharing x and y: the larger third coordinate.
    EXPECT_DOUBLE_EQ(SegmentMaxHeightInRect(0, 0, 1, 1, CVec3(0.5, 0.5, 2), CVec3(0.5, 0.5, 7)), 7.0);
}
