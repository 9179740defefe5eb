// Raw PNG rows of every colour type and bit depth turned into BGR pixels,
// with the levels libpng's transforms gave, and the pass geometry that
// places an interlaced picture's pixels.
#include "ui/png_rows.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmora::ui {
namespace {

using Bytes = std::vector<uint8_t>;

// Three palette entries (red, green, blue order, as in the file).
const uint8_t kPalette[] = {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0, 0xFF, 0x00, 0x80};

struct RowCase {
    std::string name;
    uint8_t color_type;
    uint8_t bit_depth;
    Bytes raw;
    size_t width;
    Bytes bgr;  // expected, three bytes a pixel
    bool in_palette = true;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// The unused tail bits of packed rows are set, so that a conversion that
// reads one pixel too many writes a wrong one.
const RowCase kRows[] = {
    {"gray1_odd_width", kPngGray, 1, {0b10110010, 0b01111111}, 10,
     {0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
      0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}},
    {"gray2_levels", kPngGray, 2, {0b00011011, 0b10111111}, 5,
     {0, 0, 0, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA}},
    {"gray4_levels", kPngGray, 4, {0x01, 0x7F}, 3,
     {0, 0, 0, 0x11, 0x11, 0x11, 0x77, 0x77, 0x77}},
    {"gray8", kPngGray, 8, {0x00, 0x7E, 0xFF}, 3,
     {0, 0, 0, 0x7E, 0x7E, 0x7E, 0xFF, 0xFF, 0xFF}},
    {"gray16_high_byte", kPngGray, 16, {0x12, 0xFF, 0xAB, 0x01}, 2,
     {0x12, 0x12, 0x12, 0xAB, 0xAB, 0xAB}},
    {"gray_alpha8_alpha_dropped", kPngGrayAlpha, 8, {0x40, 0x00, 0xC0, 0xFF}, 2,
     {0x40, 0x40, 0x40, 0xC0, 0xC0, 0xC0}},
    {"gray_alpha16", kPngGrayAlpha, 16, {0x40, 0x99, 0x00, 0x00, 0xC0, 0x01, 0xFF, 0xFF}, 2,
     {0x40, 0x40, 0x40, 0xC0, 0xC0, 0xC0}},
    {"rgb8_to_bgr", kPngRgb, 8, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 2,
     {0x33, 0x22, 0x11, 0x66, 0x55, 0x44}},
    {"rgb16", kPngRgb, 16, {0x11, 0xF1, 0x22, 0xF2, 0x33, 0xF3}, 1, {0x33, 0x22, 0x11}},
    {"rgba8", kPngRgba, 8, {0x11, 0x22, 0x33, 0x00, 0x44, 0x55, 0x66, 0x80}, 2,
     {0x33, 0x22, 0x11, 0x66, 0x55, 0x44}},
    {"rgba16", kPngRgba, 16, {0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0}, 1, {0x33, 0x22, 0x11}},
    // Palette indexes are not stretched like grey levels.
    {"palette1_odd_width", kPngPalette, 1, {0b01011111}, 3,
     {0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0, 0x30, 0x20, 0x10}},
    {"palette2", kPngPalette, 2, {0b10010011}, 3,
     {0x80, 0x00, 0xFF, 0xC0, 0xB0, 0xA0, 0x30, 0x20, 0x10}},
    {"palette4", kPngPalette, 4, {0x21, 0x0F}, 3,
     {0x80, 0x00, 0xFF, 0xC0, 0xB0, 0xA0, 0x30, 0x20, 0x10}},
    {"palette8", kPngPalette, 8, {0x02, 0x00}, 2, {0x80, 0x00, 0xFF, 0x30, 0x20, 0x10}},
    // Index 3 is the first past a three-entry palette: black, and refused.
    {"palette_index_past_end", kPngPalette, 8, {0x01, 0x03, 0xFF}, 3,
     {0xC0, 0xB0, 0xA0, 0, 0, 0, 0, 0, 0}, false},
    {"palette2_index_past_end", kPngPalette, 2, {0b11000000}, 1, {0, 0, 0}, false},
};

class PngRowToBgrTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(PngRowToBgrTest, GivesTheLevelsLibpngGave) {
    const RowCase& c = GetParam();
    PngRowFormat format;
    format.color_type = c.color_type;
    format.bit_depth = c.bit_depth;
    if (c.color_type == kPngPalette) {
        format.palette = kPalette;
        format.palette_size = sizeof kPalette / 3;
    }
    // A guard byte past the last pixel must stay untouched.
    Bytes out(c.width * 3 + 1, 0xEE);
    EXPECT_EQ(PngRowToBgr(format, c.raw.data(), c.width, out.data(), 3), c.in_palette);
    EXPECT_EQ(Bytes(out.begin(), out.end() - 1), c.bgr);
    EXPECT_EQ(out.back(), 0xEE);
}

INSTANTIATE_TEST_SUITE_P(EveryForm, PngRowToBgrTest, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return row.param.name; });

TEST(PngRowToBgr, StepLeavesThePixelsBetweenUntouched) {
    PngRowFormat format;
    format.color_type = kPngRgb;
    const uint8_t raw[] = {1, 2, 3, 4, 5, 6};
    Bytes out(12, 0xEE);
    EXPECT_TRUE(PngRowToBgr(format, raw, 2, out.data(), 9));
    EXPECT_EQ(out, (Bytes{3, 2, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 6, 5, 4}));
}

TEST(PngRowToBgr, RefusesAnUnknownColourTypeWithoutWriting) {
    PngRowFormat format;
    format.color_type = 5;
    const uint8_t raw[] = {1, 2, 3};
    Bytes out(3, 0xEE);
    EXPECT_FALSE(PngRowToBgr(format, raw, 1, out.data(), 3));
    EXPECT_EQ(out, Bytes(3, 0xEE));
}

// A pixel is read only through the palette's own entries: an empty palette
// (no PLTE chunk) turns every index into black.
TEST(PngRowToBgr, EmptyPaletteReadsNothing) {
    PngRowFormat format;
    format.color_type = kPngPalette;
    const uint8_t raw[] = {0};
    Bytes out(3, 0xEE);
    EXPECT_FALSE(PngRowToBgr(format, raw, 1, out.data(), 3));
    EXPECT_EQ(out, Bytes(3, 0));
}

// Every pixel of a picture belongs to exactly one pass, for sizes that
// leave some Adam7 passes empty or cut an 8x8 block short.
TEST(PngPasses, CoverEveryPixelOnce) {
    for (bool interlaced : {false, true}) {
        for (uint32_t width = 1; width <= 17; ++width) {
            for (uint32_t height = 1; height <= 17; ++height) {
                std::vector<int> hits(width * height, 0);
                PngPasses passes = PngPassesOf(interlaced);
                for (int p = 0; p < passes.count; ++p) {
                    const PngPass& pass = passes.pass[p];
                    uint32_t columns = PngPassExtent(width, pass.x0, pass.dx);
                    uint32_t rows = PngPassExtent(height, pass.y0, pass.dy);
                    for (uint32_t r = 0; r < rows; ++r) {
                        for (uint32_t c = 0; c < columns; ++c) {
                            uint32_t x = pass.x0 + c * pass.dx;
                            uint32_t y = pass.y0 + r * pass.dy;
                            ASSERT_LT(x, width);
                            ASSERT_LT(y, height);
                            ++hits[y * width + x];
                        }
                    }
                }
                EXPECT_EQ(hits, std::vector<int>(width * height, 1))
                    << width << "x" << height << (interlaced ? " interlaced" : "");
            }
        }
    }
}

// The pass sizes of a 5x1 picture, as the Adam7 layout gives them: the
// passes that start below row 0 are empty and libpng reads no row of them.
TEST(PngPasses, ExtentsOfAFiveByOnePicture) {
    PngPasses passes = PngPassesOf(true);
    ASSERT_EQ(passes.count, 7);
    const uint32_t columns[] = {1, 1, 2, 1, 3, 2, 5};
    const uint32_t rows[] = {1, 1, 0, 1, 0, 1, 0};
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(PngPassExtent(5, passes.pass[p].x0, passes.pass[p].dx), columns[p]) << p;
        EXPECT_EQ(PngPassExtent(1, passes.pass[p].y0, passes.pass[p].dy), rows[p]) << p;
    }
}

}  // namespace
}  // namespace velmora::ui
