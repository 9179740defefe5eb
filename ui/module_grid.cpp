#include "ui/module_grid.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora::ui {
namespace {

bool Dark(const BgrImage& picture, int x, int y) {
    const uint8_t* pixel =
        picture.bits + static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * 3;
    return pixel[0] + pixel[1] + pixel[2] < 3 * 128;
}

int DarkRun(const BgrImage& picture, int x, int y, int dx, int dy) {
    int run = 0;
    while (x < picture.width && y < picture.height && Dark(picture, x, y)) {
        ++run;
        x += dx;
        y += dy;
    }
    return run;
}

// A QR code is 17 + 4 * version modules across, version 1 to 40.
bool IsQrSize(int modules) { return modules >= 21 && modules <= 177 && (modules - 21) % 4 == 0; }

// The source pixel that target pixel `index` of `target_length` takes.
int SourceIndex(int index, int target_length, int source_length, int modules) {
    double position;
    if (modules > 0 && target_length % modules == 0) {
        int module_pixels = target_length / modules;
        double pitch = static_cast<double>(source_length) / modules;
        double margin = std::min(1.0, pitch / 4);
        int module = index / module_pixels;
        double within = (index % module_pixels + 0.5) / module_pixels;
        position = module * pitch + margin + within * (pitch - 2 * margin);
    } else {
        position = (index + 0.5) * source_length / target_length;
    }
    return std::clamp(static_cast<int>(position), 0, source_length - 1);
}

}  // namespace

int CountQrModules(const BgrImage& picture) {
    if (!picture.bits || picture.width != picture.height || picture.width < 21) return 0;
    // The finder pattern's outer corner sits on the diagonal, as far in as
    // the quiet zone is wide.
    int corner = 0;
    while (corner < picture.width / 2 && !Dark(picture, corner, corner)) ++corner;
    if (corner >= picture.width / 2) return 0;
    int across = DarkRun(picture, corner, corner, 1, 0);
    int down = DarkRun(picture, corner, corner, 0, 1);
    if (across < 7 || down < 7) return 0;
    double pitch = (across + down) / 14.0;  // both edges are seven modules long
    // Its middle row, module by module: dark, light, three dark, light, dark,
    // then the light separator.
    static const bool kMiddleRow[8] = {true, false, true, true, true, false, true, false};
    int middle = corner + static_cast<int>(3.5 * pitch);
    for (int module = 0; module < 8; ++module) {
        int x = corner + static_cast<int>((module + 0.5) * pitch);
        if (x >= picture.width || middle >= picture.height) return 0;
        if (Dark(picture, x, middle) != kMiddleRow[module]) return 0;
    }
    int modules = static_cast<int>(picture.width / pitch + 0.5);
    int quiet = static_cast<int>(corner / pitch + 0.5);
    return IsQrSize(modules - 2 * quiet) ? modules : 0;
}

void ResampleNearest(const BgrImage& source, int modules, uint8_t* target, int width, int height,
                     size_t target_stride) {
    if (!source.bits || source.width <= 0 || source.height <= 0) return;
    std::vector<int> columns(static_cast<size_t>(std::max(width, 0)));
    for (int x = 0; x < width; ++x)
        columns[static_cast<size_t>(x)] = SourceIndex(x, width, source.width, modules);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from =
            source.bits +
            static_cast<size_t>(SourceIndex(y, height, source.height, modules)) * source.stride;
        uint8_t* to = target + static_cast<size_t>(y) * target_stride;
        for (int x = 0; x < width; ++x)
            std::memcpy(to + static_cast<size_t>(x) * 3,
                        from + static_cast<size_t>(columns[static_cast<size_t>(x)]) * 3, 3);
    }
}

}  // namespace velmora::ui
