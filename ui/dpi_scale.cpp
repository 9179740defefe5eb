#include "ui/dpi_scale.h"

#include <algorithm>
#include <cstdint>

namespace velmora::ui {

int DpiScale::Rescale(int length, int from, int to) {
    if (from <= 0) return length;
    int64_t product = static_cast<int64_t>(length) * to;
    int64_t half = from / 2;
    int64_t result = product >= 0 ? (product + half) / from : -((-product + half) / from);
    return static_cast<int>(result);
}

Box DpiScale::Rect(int left, int top, int width, int height) const {
    return {Length(left), Length(top), Length(left + width), Length(top + height)};
}

int DpiScale::FontHeight(int design_height) const {
    return FontHeightFrom(design_height, kDesignDpi);
}

int DpiScale::FontHeightFrom(int height, int from_dpi) const {
    int scaled = Rescale(height, from_dpi, dpi_);
    if (scaled == 0 && height != 0) return height < 0 ? -1 : 1;
    return scaled;
}

ModulePlacement DpiScale::PlaceModules(int modules, int box_width, int box_height) {
    int square = std::max(0, std::min(box_width, box_height));
    ModulePlacement placement;
    int module_pixels = modules > 0 ? square / modules : 0;
    if (module_pixels > 0) {
        placement.module_pixels = module_pixels;
        placement.side = module_pixels * modules;
    } else {
        placement.side = square;
    }
    placement.left = (box_width - placement.side) / 2;
    placement.top = (box_height - placement.side) / 2;
    return placement;
}

}  // namespace velmora::ui
