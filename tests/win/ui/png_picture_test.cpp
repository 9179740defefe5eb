// PNG pictures of every form a vendor's QR picture may come in, written by
// make_png_forms.py at build time, decoded into DIB sections and compared
// pixel by pixel with the colours the script worked out for them.
// Argument: the folder of the pictures.
#include "ui/png_picture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/win/test_args.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture(const std::string& name) {
    return velmora::test::Args().at(0) + "\\" + name;
}

// The DIB's pixels without the row padding, rows of width * 3 in memory
// order: the top row first when the DIB is top-down, as the window needs.
Bytes PixelsOf(HBITMAP bitmap, int* width, int* height) {
    DIBSECTION section = {};
    if (GetObjectA(bitmap, sizeof section, &section) != sizeof section) return {};
    const BITMAP& bm = section.dsBm;
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    if (bm.bmBitsPixel != 24 || !bm.bmBits) return {};
    Bytes pixels;
    const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
    for (int y = 0; y < bm.bmHeight; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * bm.bmWidthBytes;
        pixels.insert(pixels.end(), row, row + bm.bmWidth * 3);
    }
    return pixels;
}

class PngFormTest : public testing::TestWithParam<const char*> {};

TEST_P(PngFormTest, DecodesToTheExpectedPixels) {
    ASSERT_FALSE(velmora::test::Args().empty()) << "the folder of the pictures is missing";
    std::string name = GetParam();
    Bytes png = ReadFileBytes(Fixture(name + ".png"));
    Bytes expected = ReadFileBytes(Fixture(name + ".bgr"));
    ASSERT_FALSE(png.empty()) << name;
    ASSERT_FALSE(expected.empty()) << name;

    auto bitmap = velmora::ui::DecodePng(png.data(), png.size());
    ASSERT_TRUE(bitmap) << name;
    int width = 0, height = 0;
    Bytes pixels = PixelsOf(static_cast<HBITMAP>(bitmap.get()), &width, &height);
    // Width and height are read back from the header bytes (big-endian).
    EXPECT_EQ(width, (png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19]);
    EXPECT_EQ(height, (png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23]);
    ASSERT_EQ(pixels.size(), expected.size()) << name;
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(pixels[i], expected[i]) << name << ": pixel " << i / 3 % width << ","
                                          << i / 3 / width << ", byte " << i % 3;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, PngFormTest,
    testing::Values("gray1", "gray2", "gray4", "gray8", "gray16", "gray_alpha8", "gray_alpha16",
                    "rgb8", "rgb16", "rgba8", "rgba16", "palette1", "palette2", "palette4",
                    "palette8", "gray1_interlaced", "gray16_interlaced", "rgb8_interlaced",
                    "rgba16_interlaced", "palette2_interlaced", "gray8_interlaced_1x1",
                    "gray4_interlaced_3x2"),
    [](const auto& form) { return std::string(form.param); });

// A pixel whose palette index lies past the palette's end makes the
// picture unusable, as libpng's own index check made it.
TEST(PngPicture, RefusesAPaletteIndexPastTheEnd) {
    ASSERT_FALSE(velmora::test::Args().empty());
    Bytes png = ReadFileBytes(Fixture("palette_index_past_end.png"));
    ASSERT_FALSE(png.empty());
    EXPECT_FALSE(velmora::ui::DecodePng(png.data(), png.size()));
}

// Cut short inside the pixel data: libpng's error comes back as no picture,
// with nothing left allocated to crash on.
TEST(PngPicture, RefusesATruncatedPicture) {
    ASSERT_FALSE(velmora::test::Args().empty());
    Bytes png = ReadFileBytes(Fixture("rgb8_interlaced.png"));
    ASSERT_GT(png.size(), 80u);
    png.resize(png.size() - 40);
    EXPECT_FALSE(velmora::ui::DecodePng(png.data(), png.size()));
}

}  // namespace
