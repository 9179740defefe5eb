// The Windows side of scaling a window design: the DPI of a window and of
// the screen, the frame around a client area at a DPI, fonts and icons
// made for a DPI. The functions that only newer Windows has
// (GetDpiForWindow, GetDpiForSystem, AdjustWindowRectExForDpi) are looked
// up at run time, so the programs still start where they are missing.
#pragma once

#include <windows.h>

#include "services/win32_handles.h"
#include "ui/dpi_scale.h"
#include "ui/window_design.h"

namespace velmora::ui {

// The DPI the window is shown at: GetDpiForWindow where the system has it,
// otherwise the LOGPIXELSY of the window's device context.
int WindowDpi(HWND window);

// The DPI of the screen at log-on, which the system's stock fonts are made
// for: GetDpiForSystem, otherwise the screen's LOGPIXELSY.
int SystemDpi();

// The outer size of a window whose client area is `width` x `height` at
// `dpi`, for these styles. False when the system cannot tell the frame at
// a DPI other than the system's (no AdjustWindowRectExForDpi).
bool OuterSizeForClient(int width, int height, DWORD style, DWORD ex_style, int dpi, SIZE* outer);

// The font of a unit at a scale. Empty for the stock DEFAULT_GUI_FONT where
// the stock font itself is right (at the DPI it was made for).
win32::UniqueGdiObject CreateFontForScale(const FontSpec& spec, const DpiScale& scale);

// An icon resource of the program at a size, picked and scaled by the
// system from the sizes the resource has.
win32::UniqueIcon LoadIconOfSize(int resource, int size);

}  // namespace velmora::ui
