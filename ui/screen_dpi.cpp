#include "ui/screen_dpi.h"

#include "services/product_text.h"

namespace velmora::ui {
namespace {

// Looked up once; nullptr on systems before Windows 10 (version 1607).
template <typename Function>
Function User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
               : nullptr;
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

int DeviceDpi(HWND window) {
    HDC dc = GetDC(window);
    if (!dc) return kDesignDpi;
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return dpi > 0 ? dpi : kDesignDpi;
}

}  // namespace

int WindowDpi(HWND window) {
    static const auto get_dpi_for_window = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (get_dpi_for_window && window) {
        if (UINT dpi = get_dpi_for_window(window)) return static_cast<int>(dpi);
    }
    return DeviceDpi(window);
}

int SystemDpi() {
    static const auto get_dpi_for_system = User32Function<GetDpiForSystemFn>("GetDpiForSystem");
    if (get_dpi_for_system) {
        if (UINT dpi = get_dpi_for_system()) return static_cast<int>(dpi);
    }
    return DeviceDpi(nullptr);
}

bool OuterSizeForClient(int width, int height, DWORD style, DWORD ex_style, int dpi, SIZE* outer) {
    static const auto adjust_for_dpi =
        User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    RECT rect = {0, 0, width, height};
    bool adjusted = false;
    if (adjust_for_dpi)
        adjusted = adjust_for_dpi(&rect, style, FALSE, ex_style, static_cast<UINT>(dpi)) != FALSE;
    else if (dpi == SystemDpi())  // the plain function measures at the system's DPI
        adjusted = AdjustWindowRectEx(&rect, style, FALSE, ex_style) != FALSE;
    if (!adjusted) return false;
    outer->cx = rect.right - rect.left;
    outer->cy = rect.bottom - rect.top;
    return true;
}

win32::UniqueGdiObject CreateFontForScale(const FontSpec& spec, const DpiScale& scale) {
    LOGFONTW font = {};
    if (spec.face) {
        font.lfHeight = scale.FontHeight(spec.height);
        font.lfWeight = spec.weight;
        font.lfUnderline = spec.underline ? TRUE : FALSE;
        font.lfCharSet = DEFAULT_CHARSET;
        font.lfQuality = PROOF_QUALITY;
        // The face is named in Chinese ("宋体"): read as code page 936
        // whatever the system's, so the font is found on any Windows.
        lstrcpynW(font.lfFaceName, ProductTextToWide(spec.face).c_str(), LF_FACESIZE);
        return win32::UniqueGdiObject(CreateFontIndirectW(&font));
    }
    // The stock font is made for the log-on DPI; elsewhere a copy of it is
    // made at the height for this DPI.
    int system_dpi = SystemDpi();
    if (scale.Dpi() == system_dpi) return {};
    if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font)) return {};
    font.lfHeight = scale.FontHeightFrom(font.lfHeight, system_dpi);
    font.lfWidth = 0;
    return win32::UniqueGdiObject(CreateFontIndirectW(&font));
}

win32::UniqueIcon LoadIconOfSize(int resource, int size) {
    return win32::UniqueIcon(static_cast<HICON>(LoadImageA(
        GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource), IMAGE_ICON, size, size, 0)));
}

}  // namespace velmora::ui
