// How a shown program window follows the DPI of its screen: its size, its
// icons, its units' places and fonts.
#include <utility>

#include "ui/screen_dpi.h"
#include "ui/unit.h"
#include "ui/window.h"

namespace velmora::ui {
namespace {

// Sent only to programs that declare per-monitor DPI awareness (Windows
// 8.1 and 10); the headers name them for newer targets than ours.
constexpr UINT kDpiChanged = 0x02E0;        // WM_DPICHANGED
constexpr UINT kGetDpiScaledSize = 0x02E4;  // WM_GETDPISCALEDSIZE

}  // namespace

// It opens on the primary screen, at the DPI the system was started with;
// centred there in place of the design position.
RECT ProgramWindow::InitialPlacement() const {
    SIZE outer = OuterSize(SystemDpi());
    int left = (GetSystemMetrics(SM_CXSCREEN) - outer.cx) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - outer.cy) / 2;
    return {left, top, left + outer.cx, top + outer.cy};
}

void ProgramWindow::Created() {
    scale_ = DpiScale(WindowDpi(Handle()));
    FitToDesign(nullptr);
}

// The outer size at a DPI: the design's client area with the frame the
// system draws around it at that DPI, or the design's outer size scaled.
SIZE ProgramWindow::OuterSize(int dpi) const {
    DpiScale scale(dpi);
    const WindowDesign& design = Design();
    SIZE outer = {scale.Length(design.outer_width), scale.Length(design.outer_height)};
    if (design.client_width > 0 && design.client_height > 0) {
        OuterSizeForClient(scale.Length(design.client_width), scale.Length(design.client_height),
                           kProgramWindowStyle, 0, dpi, &outer);
    }
    return outer;
}

// Sizes the window so that its client area is the design's at the
// window's DPI, measured against the frame it really has (a theme or
// larger caption text makes it larger than the system's own estimate);
// at `top_left`, or centred on the primary screen.
void ProgramWindow::FitToDesign(const POINT* top_left) {
    const WindowDesign& design = Design();
    HWND window = Handle();
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    SIZE wanted = {scale_.Length(design.outer_width), scale_.Length(design.outer_height)};
    if (design.client_width > 0 && design.client_height > 0) {
        int frame_width = (outer.right - outer.left) - client.right;
        int frame_height = (outer.bottom - outer.top) - client.bottom;
        wanted.cx = scale_.Length(design.client_width) + frame_width;
        wanted.cy = scale_.Length(design.client_height) + frame_height;
    }
    POINT at = top_left ? *top_left
                        : POINT{(GetSystemMetrics(SM_CXSCREEN) - wanted.cx) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - wanted.cy) / 2};
    if (outer.right - outer.left != wanted.cx || outer.bottom - outer.top != wanted.cy ||
        outer.left != at.x || outer.top != at.y)
        SetWindowPos(window, nullptr, at.x, at.y, wanted.cx, wanted.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// The caption and taskbar icons: at 96 DPI the design's one 32 x 32 image
// for both; otherwise the sizes the system uses at this DPI.
void ProgramWindow::SetIcons() {
    if (scale_.IsDesignDpi()) {
        BasicWindow::SetIcons();
        big_icon_.reset();  // the icons replaced are no longer shown
        small_icon_.reset();
        return;
    }
    int resource = Design().icon_resource;
    win32::UniqueIcon big = LoadIconOfSize(resource, scale_.BigIconSize());
    win32::UniqueIcon small = LoadIconOfSize(resource, scale_.SmallIconSize());
    SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    big_icon_ = std::move(big);
    small_icon_ = std::move(small);
}

// The window moved to a screen of another DPI (WM_DPICHANGED): units,
// fonts, icons and the window's size follow.
void ProgramWindow::ApplyDpi(int dpi, const RECT* suggested) {
    scale_ = DpiScale(dpi);
    SetIcons();
    for (auto& unit : units_) unit->Rescale();
    HWND window = Handle();
    RECT now;
    GetWindowRect(window, &now);
    POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top};
    SIZE outer = OuterSize(dpi);
    SetWindowPos(window, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    FitToDesign(&at);
    InvalidateRect(window, nullptr, TRUE);
}

bool ProgramWindow::HandleDpiMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    switch (message) {
        case kGetDpiScaledSize:
            // Asked before a move to a screen of another DPI: the size is
            // the client area's at that DPI, not the outer size scaled.
            *reinterpret_cast<SIZE*>(lparam) = OuterSize(static_cast<int>(wparam));
            *result = TRUE;
            return true;
        case kDpiChanged:
            ApplyDpi(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            *result = 0;
            return true;
        default: return false;
    }
}

}  // namespace velmora::ui
