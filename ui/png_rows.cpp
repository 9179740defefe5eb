#include "ui/png_rows.h"

namespace velmora::ui {
namespace {

// Samples per pixel of each colour type; 0 for a type PNG does not have.
int SamplesPerPixel(uint8_t color_type) {
    switch (color_type) {
        case kPngGray:
        case kPngPalette:
            return 1;
        case kPngGrayAlpha:
            return 2;
        case kPngRgb:
            return 3;
        case kPngRgba:
            return 4;
        default:
            return 0;
    }
}

// Sample `index` of a row, counted across pixels and channels. Samples
// below 8 bits are packed from the high bit of each byte down; of a 16-bit
// sample (big-endian) only the high byte is wanted.
unsigned SampleAt(const uint8_t* raw, size_t index, unsigned depth) {
    if (depth >= 8) return raw[index * (depth / 8)];
    size_t bit = index * depth;
    unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
    return (raw[bit / 8] >> shift) & ((1u << depth) - 1);
}

}  // namespace

bool PngRowToBgr(const PngRowFormat& format, const uint8_t* raw, size_t width, uint8_t* bgr,
                 size_t bgr_step) {
    int samples = SamplesPerPixel(format.color_type);
    if (samples == 0) return false;
    unsigned depth = format.bit_depth;
    // Replicating a low-depth grey level's bits fills the byte: the level
    // times 0xFF, 0x55 or 0x11 for 1, 2 or 4 bits. Palette indexes and
    // samples of 8 bits and more are taken as they are.
    unsigned scale = depth < 8 && format.color_type != kPngPalette ? 255 / ((1u << depth) - 1) : 1;
    bool all_in_palette = true;
    for (size_t x = 0; x < width; ++x, bgr += bgr_step) {
        size_t first = x * samples;
        unsigned red = SampleAt(raw, first, depth) * scale;
        unsigned green = red;
        unsigned blue = red;
        if (format.color_type == kPngPalette) {
            size_t index = red;
            red = green = blue = 0;
            if (index < format.palette_size) {
                const uint8_t* entry = format.palette + index * 3;
                red = entry[0];
                green = entry[1];
                blue = entry[2];
            } else {
                all_in_palette = false;
            }
        } else if (samples >= 3) {
            green = SampleAt(raw, first + 1, depth);
            blue = SampleAt(raw, first + 2, depth);
        }
        bgr[0] = static_cast<uint8_t>(blue);
        bgr[1] = static_cast<uint8_t>(green);
        bgr[2] = static_cast<uint8_t>(red);
    }
    return all_in_palette;
}

PngPasses PngPassesOf(bool interlaced) {
    // Adam7: an 8x8 block's pixels in seven passes, coarse to fine.
    static const PngPass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const PngPass kWhole[] = {{0, 0, 1, 1}};
    if (interlaced) return {kAdam7, 7};
    return {kWhole, 1};
}

uint32_t PngPassExtent(uint32_t total, uint8_t start, uint8_t step) {
    return total > start ? (total - start + step - 1) / step : 0;
}

}  // namespace velmora::ui
