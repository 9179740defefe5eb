// The picture box: a picture decoded once, stretched to its box at 96 DPI
// and drawn in whole modules (the QR code) at any other DPI.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "services/win32_handles.h"
#include "ui/module_grid.h"
#include "ui/unit.h"

namespace velmora::ui {

// Turns a picture's bytes into a bitmap. A program that shows pictures
// installs its decoder; without one a picture box shows its background.
using PictureDecoder = win32::UniqueGdiObject (*)(const void* data, size_t size);
void SetPictureDecoder(PictureDecoder decoder);

class PictureBox final : public Unit {
public:
    using Unit::Unit;
    bool Create(HWND parent) override;

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    // Both draw into `area`, the box or, with a frame, the part inside it.
    void StretchToFill(HDC dc, const RECT& area);
    void DrawWholeModules(HDC dc, const RECT& area);
    win32::UniqueGdiObject Resampled(const ModulePlacement& place);
    BgrImage Pixels();

    win32::UniqueGdiObject bitmap_;
    std::vector<uint8_t> pixels_;
    int modules_ = 0;  // the QR grid across the picture; 0: none found
    win32::UniqueGdiObject scaled_;
    int scaled_side_ = 0;
};

}  // namespace velmora::ui
