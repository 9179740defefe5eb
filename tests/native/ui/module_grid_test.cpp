// The QR picture's module grid, measured from hand-made QR-shaped pictures
// (three finder patterns, a quiet zone, data modules from a fixed seed),
// and the nearest-neighbour resampling that keeps every module sharp.
#include "ui/module_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace velmora::ui {
namespace {

// A QR-shaped module grid: `size` modules of symbol, `quiet` light modules
// around it.
class QrShape {
  public:
    QrShape(int size, int quiet) : size_(size), quiet_(quiet), dark_(Across() * Across(), false) {
        uint32_t seed = 12345;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                seed = seed * 1103515245u + 12345u;
                Set(x, y, (seed >> 16) & 1);
            }
        }
        Finder(0, 0);
        Finder(size - 7, 0);
        Finder(0, size - 7);
    }
    int Across() const { return size_ + 2 * quiet_; }
    bool Dark(int module_x, int module_y) const { return dark_[module_y * Across() + module_x]; }

    // The grid drawn `pixels` wide. With a pitch that is not whole the
    // modules come out a pixel wider here and there, as a point-filter
    // resize makes them; `by_centre` puts a pixel in the module under its
    // centre, otherwise in the one under its left or top edge.
    std::vector<uint8_t> Draw(int pixels, bool by_centre = false) const {
        std::vector<uint8_t> bits(static_cast<size_t>(pixels) * pixels * 3);
        auto module = [&](int p) {
            return by_centre ? (2 * p + 1) * Across() / (2 * pixels) : p * Across() / pixels;
        };
        for (int y = 0; y < pixels; ++y) {
            for (int x = 0; x < pixels; ++x) {
                uint8_t level = Dark(module(x), module(y)) ? 0 : 255;
                uint8_t* p = &bits[(static_cast<size_t>(y) * pixels + x) * 3];
                p[0] = p[1] = p[2] = level;
            }
        }
        return bits;
    }

  private:
    void Set(int x, int y, bool dark) { dark_[(y + quiet_) * Across() + x + quiet_] = dark; }
    // Seven by seven: dark ring, light ring, dark 3 x 3 centre, and the
    // light separator around it.
    void Finder(int left, int top) {
        for (int y = -1; y <= 7; ++y) {
            for (int x = -1; x <= 7; ++x) {
                if (left + x < 0 || top + y < 0 || left + x >= size_ || top + y >= size_) continue;
                int ring = std::max(std::abs(x - 3), std::abs(y - 3));
                Set(left + x, top + y, ring == 3 || ring <= 1);
            }
        }
    }
    int size_, quiet_;
    std::vector<bool> dark_;
};

BgrImage Image(const std::vector<uint8_t>& bits, int width, int height) {
    return {bits.data(), width, height, static_cast<size_t>(width) * 3};
}

TEST(CountQrModules, MeasuresTheGridFromTheFinderPattern) {
    struct Case {
        int size, quiet, pixels;
    } cases[] = {
        {41, 2, 400},  // the product's picture: 45 modules at 8.89 pixels
        {21, 4, 290},  // whole pitch of 10
        {21, 0, 63},   // no quiet zone, 3 pixels a module
        {25, 4, 100},  // 3.03 pixels a module
        {57, 1, 177},  // exactly 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "+2*" << c.quiet << " in " << c.pixels);
        QrShape shape(c.size, c.quiet);
        std::vector<uint8_t> bits = shape.Draw(c.pixels);
        EXPECT_EQ(CountQrModules(Image(bits, c.pixels, c.pixels)), c.size + 2 * c.quiet);
    }
}

TEST(CountQrModules, PicturesWithoutAQrGridGiveZero) {
    std::vector<uint8_t> white(100 * 100 * 3, 255);
    std::vector<uint8_t> black(100 * 100 * 3, 0);
    EXPECT_EQ(CountQrModules(Image(white, 100, 100)), 0);
    EXPECT_EQ(CountQrModules(Image(black, 100, 100)), 0);
    EXPECT_EQ(CountQrModules({}), 0);

    // Not square.
    std::vector<uint8_t> wide = QrShape(21, 2).Draw(250);
    EXPECT_EQ(CountQrModules(Image(wide, 200, 250)), 0);

    // A dark frame round the picture is no finder pattern.
    std::vector<uint8_t> framed = QrShape(21, 2).Draw(250);
    for (int i = 0; i < 250; ++i) {
        for (size_t at : {static_cast<size_t>(i) * 3, (static_cast<size_t>(i) * 250) * 3})
            framed[at] = framed[at + 1] = framed[at + 2] = 0;
    }
    EXPECT_EQ(CountQrModules(Image(framed, 250, 250)), 0);

    // 23 modules is no QR size.
    std::vector<uint8_t> odd = QrShape(23, 2).Draw(270);
    EXPECT_EQ(CountQrModules(Image(odd, 270, 270)), 0);
}

TEST(ResampleNearest, TakesThePixelUnderEachTargetCentre) {
    // One row of four pixels, levels 10, 20, 30, 40.
    std::vector<uint8_t> row;
    for (uint8_t level : {10, 20, 30, 40}) row.insert(row.end(), {level, level, level});
    BgrImage source{row.data(), 4, 1, row.size()};
    struct Case {
        int width;
        std::vector<uint8_t> levels;
    } cases[] = {
        {2, {20, 40}},
        {4, {10, 20, 30, 40}},
        {8, {10, 10, 20, 20, 30, 30, 40, 40}},
        {3, {10, 30, 40}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> target(static_cast<size_t>(c.width) * 3);
        ResampleNearest(source, 0, target.data(), c.width, 1, target.size());
        std::vector<uint8_t> levels;
        for (int x = 0; x < c.width; ++x) levels.push_back(target[x * 3]);
        EXPECT_EQ(levels, c.levels) << c.width;
    }
}

TEST(ResampleNearest, EveryModuleOfTheQrPictureComesOutWholeAndSharp) {
    // The product's picture shape scaled as the window scales it at 144,
    // 192 and 240 DPI: 4, 5 and 6 pixels a module.
    // Sampling under the target pixels' centres alone puts a stripe of the
    // neighbouring module into some modules at 5 and 6 pixels.
    QrShape shape(41, 2);
    struct Case {
        int module_pixels;
        bool by_centre;
    } cases[] = {{2, false}, {4, false}, {5, false}, {6, false},
                 {9, false}, {4, true},  {5, true},  {6, true}};
    for (const Case& c : cases) {
        int module_pixels = c.module_pixels;
        bool by_centre = c.by_centre;
        SCOPED_TRACE(testing::Message() << module_pixels << (by_centre ? " centred" : ""));
        std::vector<uint8_t> bits = shape.Draw(400, by_centre);
        BgrImage picture = Image(bits, 400, 400);
        int modules = CountQrModules(picture);
        ASSERT_EQ(modules, 45);
        int side = modules * module_pixels;
        std::vector<uint8_t> target(static_cast<size_t>(side) * side * 3);
        ResampleNearest(picture, modules, target.data(), side, side, static_cast<size_t>(side) * 3);
        int wrong = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                uint8_t level = target[(static_cast<size_t>(y) * side + x) * 3];
                uint8_t expected = shape.Dark(x / module_pixels, y / module_pixels) ? 0 : 255;
                if (level != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace velmora::ui
