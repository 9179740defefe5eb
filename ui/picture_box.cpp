#include "ui/picture_box.h"

#include "ui/window.h"

namespace velmora::ui {
namespace {

PictureDecoder g_picture_decoder = nullptr;

// The frame round the QR code under a high-contrast theme, in design pixels.
constexpr int kHighContrastFrame = 2;

size_t Stride(int width) {
    return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
}

DWORD DisplayBitsPerPixel() {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    return EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) ? mode.dmBitsPerPel
                                                                       : 32;
}

}  // namespace

void SetPictureDecoder(PictureDecoder decoder) { g_picture_decoder = decoder; }

bool PictureBox::Create(HWND parent) {
    if (g_picture_decoder && design_.picture.png)
        bitmap_ = g_picture_decoder(design_.picture.png, design_.picture.size);
    return Unit::Create(parent);
}

void PictureBox::Paint(HDC dc, const RECT& client) {
    RECT area = client;
    if (owner_.HighContrast()) {
        // A high-contrast theme: the QR code keeps its black modules on
        // white, which scanners need, inside a frame of the theme's text
        // colour.
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWTEXT));
        int frame = Scale().Length(kHighContrastFrame);
        InflateRect(&area, -frame, -frame);
        FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
    if (!bitmap_) return;  // an undecodable image leaves the background
    if (Scale().IsDesignDpi())
        StretchToFill(dc, area);
    else
        DrawWholeModules(dc, area);
}

// At 96 DPI: the picture stretched to the whole box, as designed.
void PictureBox::StretchToFill(HDC dc, const RECT& area) {
    BITMAP info = {};
    GetObjectA(bitmap_.get(), sizeof info, &info);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap_.get());
    SetStretchBltMode(dc, DisplayBitsPerPixel() > 16 ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source, 0,
               0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

// At any other DPI: every module the same whole number of pixels, not
// smoothed, centred in the box; made once for the box's size. The
// margin left around a QR code is its quiet zone's colour, so the code
// still fills its box as it does at 96 DPI.
void PictureBox::DrawWholeModules(HDC dc, const RECT& area) {
    BgrImage picture = Pixels();
    if (!picture.bits) return;
    ModulePlacement place =
        DpiScale::PlaceModules(modules_, area.right - area.left, area.bottom - area.top);
    if (place.side <= 0) return;
    if (place.module_pixels > 0) {
        const uint8_t* corner = picture.bits;  // blue, green, red
        win32::UniqueGdiObject quiet(CreateSolidBrush(RGB(corner[2], corner[1], corner[0])));
        FillRect(dc, &area, static_cast<HBRUSH>(quiet.get()));
    }
    if (scaled_side_ != place.side) {
        scaled_ = Resampled(place);
        scaled_side_ = place.side;
    }
    if (!scaled_) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, scaled_.get());
    BitBlt(dc, area.left + place.left, area.top + place.top, place.side, place.side, source, 0, 0,
           SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

win32::UniqueGdiObject PictureBox::Resampled(const ModulePlacement& place) {
    BgrImage picture = Pixels();
    if (!picture.bits) return {};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = place.side;
    info.bmiHeader.biHeight = -place.side;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win32::UniqueGdiObject scaled(
        CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!scaled || !bits) return {};
    ResampleNearest(picture, place.module_pixels > 0 ? modules_ : 0,
                    static_cast<uint8_t*>(bits), place.side, place.side, Stride(place.side));
    return scaled;
}

// The decoded picture's pixels as top-down 24-bit rows, read once, when
// the picture is first drawn at a DPI other than 96; with its QR grid.
BgrImage PictureBox::Pixels() {
    BITMAP info = {};
    if (!GetObjectA(bitmap_.get(), sizeof info, &info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return {};
    if (pixels_.empty()) {
        BITMAPINFO format = {};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = info.bmWidth;
        format.bmiHeader.biHeight = -info.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 24;
        format.bmiHeader.biCompression = BI_RGB;
        pixels_.resize(Stride(info.bmWidth) * static_cast<size_t>(info.bmHeight));
        HDC screen = GetDC(nullptr);
        int rows = GetDIBits(screen, static_cast<HBITMAP>(bitmap_.get()), 0,
                             static_cast<UINT>(info.bmHeight), pixels_.data(), &format,
                             DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        if (rows != info.bmHeight) {
            pixels_.clear();
            return {};
        }
        modules_ =
            CountQrModules({pixels_.data(), info.bmWidth, info.bmHeight, Stride(info.bmWidth)});
    }
    return {pixels_.data(), info.bmWidth, info.bmHeight, Stride(info.bmWidth)};
}

}  // namespace velmora::ui
