// Design units (96-DPI pixels) mapped to device pixels: lengths, unit
// rectangles, font heights, icon sizes and the whole-factor placement of
// the QR picture's modules.
#include "ui/dpi_scale.h"

#include <gtest/gtest.h>

namespace velmora::ui {
namespace {

TEST(DpiScale, LengthsRoundHalfAwayFromZero) {
    struct Case {
        int dpi, design, expected;
    } cases[] = {
        {96, 392, 392},  {96, 21, 21},    {120, 392, 490}, {120, 21, 26},  // 26.25
        {144, 21, 32},   {144, -21, -32}, {144, 115, 173},                 // 31.5, 172.5
        {192, 250, 500}, {168, 1, 2},     {0, 37, 37},     {-5, 37, 37},   // no DPI: design
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " DPI, " << c.design);
        EXPECT_EQ(DpiScale(c.dpi).Length(c.design), c.expected);
    }
    EXPECT_TRUE(DpiScale(0).IsDesignDpi());
    EXPECT_FALSE(DpiScale(144).IsDesignDpi());
}

TEST(DpiScale, RectanglesAreTheDesignAt96AndScaledByEdges) {
    EXPECT_EQ(DpiScale(96).Rect(288, 192, 48, 28), (Box{288, 192, 336, 220}));
    EXPECT_EQ(DpiScale(144).Rect(288, 192, 48, 28), (Box{432, 288, 504, 330}));
    EXPECT_EQ(DpiScale(192).Rect(75, 198, 40, 20), (Box{150, 396, 230, 436}));
    // Scaling the width instead would give 2 + 2: the right edge must be
    // where the next unit's left edge goes.
    EXPECT_EQ(DpiScale(144).Rect(1, 1, 1, 1), (Box{2, 2, 3, 3}));
}

TEST(DpiScale, UnitsThatTouchInTheDesignStillTouch) {
    for (int dpi : {120, 144, 168, 192, 240}) {
        DpiScale scale(dpi);
        for (int left = 0; left < 40; ++left) {
            for (int width = 1; width < 40; ++width) {
                Box unit = scale.Rect(left, 0, width, 1);
                Box next = scale.Rect(left + width, 0, 5, 1);
                ASSERT_EQ(unit.right, next.left) << dpi << " DPI, " << left << "+" << width;
                ASSERT_GE(unit.Width(), 1);
            }
        }
    }
}

TEST(DpiScale, FontHeightsKeepTheirSignAndNeverBecomeTheDefault) {
    struct Case {
        int dpi, design, expected;
    } cases[] = {
        {96, -21, -21},  {144, -21, -32}, {192, -21, -42}, {144, -12, -18},
        {120, -12, -15}, {192, 16, 32},   {40, -1, -1},    {40, 1, 1},  // 0.42: not 0
        {144, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " DPI, " << c.design);
        EXPECT_EQ(DpiScale(c.dpi).FontHeight(c.design), c.expected);
    }
}

TEST(DpiScale, SystemFontHeightsAreTakenFromTheirOwnDpi) {
    // A stock font made for a 144-DPI log-on, shown on a 96 and a 192-DPI
    // screen, and one made for 96 DPI shown where it was made.
    EXPECT_EQ(DpiScale(96).FontHeightFrom(-16, 144), -11);   // 10.67
    EXPECT_EQ(DpiScale(192).FontHeightFrom(-16, 144), -21);  // 21.33
    EXPECT_EQ(DpiScale(96).FontHeightFrom(-11, 96), -11);
}

TEST(DpiScale, IconSizesFollowTheSystemsSteps) {
    struct Case {
        int dpi, big, small;
    } cases[] = {{96, 32, 16}, {120, 40, 20}, {144, 48, 24}, {192, 64, 32}};
    for (const Case& c : cases) {
        EXPECT_EQ(DpiScale(c.dpi).BigIconSize(), c.big) << c.dpi;
        EXPECT_EQ(DpiScale(c.dpi).SmallIconSize(), c.small) << c.dpi;
    }
}

TEST(DpiScale, ModulesGetTheLargestWholeSizeAndAreCentred) {
    struct Case {
        int modules, width, height;
        ModulePlacement expected;
    } cases[] = {
        {45, 192, 192, {6, 6, 180, 4}},    // the QR picture at 144 DPI
        {45, 256, 256, {15, 15, 225, 5}},  // at 192 DPI
        {45, 160, 160, {12, 12, 135, 3}},  // at 120 DPI
        {45, 200, 100, {55, 5, 90, 2}},    // the smaller side decides
        {45, 45, 45, {0, 0, 45, 1}},
        {45, 40, 40, {0, 0, 40, 0}},    // less than a pixel a module: fill
        {0, 192, 192, {0, 0, 192, 0}},  // no grid known: fill the square
        {45, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modules << " in " << c.width << "x" << c.height);
        ModulePlacement placed = DpiScale::PlaceModules(c.modules, c.width, c.height);
        EXPECT_EQ(placed.left, c.expected.left);
        EXPECT_EQ(placed.top, c.expected.top);
        EXPECT_EQ(placed.side, c.expected.side);
        EXPECT_EQ(placed.module_pixels, c.expected.module_pixels);
    }
}

}  // namespace
}  // namespace velmora::ui
