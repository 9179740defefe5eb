// The pixels of a PNG picture as libpng hands them over untransformed, one
// row at a time in the file's own colour type and bit depth, turned into
// the 8-bit blue-green-red pixels of a 24-bit DIB. Doing it here instead of
// asking libpng's transforms keeps their code (several kilobytes) out of
// the installer. No Windows API: tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::ui {

// The colour types a PNG header may give (the values of the file format).
enum PngColorType : uint8_t {
    kPngGray = 0,
    kPngRgb = 2,
    kPngPalette = 3,
    kPngGrayAlpha = 4,
    kPngRgba = 6,
};

// How a raw row is laid out. `palette` holds `palette_size` red-green-blue
// triples (palette pictures only).
struct PngRowFormat {
    uint8_t color_type = kPngGray;
    uint8_t bit_depth = 8;
    const uint8_t* palette = nullptr;
    size_t palette_size = 0;
};

// Converts the first `width` pixels of `raw` (packed as in the file,
// without the filter byte) to blue, green, red, written `bgr_step` bytes
// apart from `bgr`, so that an interlaced pass can fill every n-th pixel
// of a picture row. Alpha is dropped, 16-bit samples keep their high byte
// and grey levels below 8 bits are stretched to 0..255 (2-bit 1 -> 0x55),
// as libpng's own transforms did.
//
// False when a palette index lies past the palette's end (that pixel comes
// out black: nothing is read outside the palette) or the colour type is
// unknown; the caller rejects such a picture as libpng's index check did.
bool PngRowToBgr(const PngRowFormat& format, const uint8_t* raw, size_t width, uint8_t* bgr,
                 size_t bgr_step);

// One pass of a picture's pixels: the pixels at (x0 + i * dx, y0 + j * dy).
// A picture that is not interlaced has one pass of every pixel; an Adam7
// interlaced one has seven.
struct PngPass {
    uint8_t x0, y0, dx, dy;
};

struct PngPasses {
    const PngPass* pass;
    int count;
};
PngPasses PngPassesOf(bool interlaced);

// How many of `total` pixels along one axis a pass with this start and
// step covers: 0 for a pass that is empty in a small picture, which libpng
// skips without reading a row.
uint32_t PngPassExtent(uint32_t total, uint8_t start, uint8_t step);

}  // namespace velmora::ui
