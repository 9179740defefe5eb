// The QR picture is a grid of square modules. Scaled by a fraction its
// modules would come out one pixel wider or narrower here and there, and
// smoothing would grey their edges; a scanner reads it best when every
// module is the same whole number of pixels, sharp. These helpers find
// the module grid of a decoded picture and resample it by nearest
// neighbour. No Windows API: tested natively.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::ui {

// Rows of 24-bit pixels (blue, green, red), `stride` bytes apart.
struct BgrImage {
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
};

// The number of modules across a square QR picture, quiet zone included,
// measured from its top-left finder pattern (seven modules across, dark
// ring, light ring, dark centre). 0 when the picture is not a QR code of a
// standard size (21 to 177 modules plus the quiet zone), so a caller can
// fall back to filling the box.
int CountQrModules(const BgrImage& picture);

// Resamples `source` to `width` x `height` by nearest neighbour, with no
// blending: each target pixel takes one source pixel. `target` holds
// `height` rows of `target_stride` bytes.
//
// With `modules` 0 the pixel taken is the one under the target pixel's
// centre. With the module count of a QR picture, and a target size that is
// a whole multiple of it, every module becomes a block of target pixels
// that takes its samples from inside the same source module only, a pixel
// clear of its edges: a picture scaled to an odd size (400 pixels for 45
// modules) has modules of 8 and 9 pixels whose edges are uncertain by a
// pixel, and a sample there could give a module a stripe of its
// neighbour's colour.
void ResampleNearest(const BgrImage& source, int modules, uint8_t* target, int width, int height,
                     size_t target_stride);

}  // namespace velmora::ui
