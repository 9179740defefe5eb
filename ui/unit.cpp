#include "ui/unit.h"

#include "ui/screen_dpi.h"
#include "ui/window.h"

namespace velmora::ui {
namespace {

constexpr char kUnitClass[] = "VelmoraUnit";

}  // namespace

bool Unit::Create(HWND parent) {
    if (!RegisterUnitClass()) return false;
    DWORD ex_style = design_.kind == UnitKind::kTransparentLabel ? WS_EX_TRANSPARENT : 0;
    Box place = Place();
    handle_ = CreateWindowExA(ex_style, kUnitClass, design_.text ? design_.text : "",
                              WS_CHILD | WS_CLIPSIBLINGS, place.left, place.top, place.Width(),
                              place.Height(), parent, nullptr, Instance(), this);
    ApplyFont();
    return handle_ != nullptr;
}

void Unit::Rescale() {
    if (!handle_) return;
    ApplyFont();
    Box place = Place();
    MoveWindow(handle_, place.left, place.top, place.Width(), place.Height(), TRUE);
}

const DpiScale& Unit::Scale() const { return owner_.Scale(); }

Box Unit::Place() const {
    return Scale().Rect(design_.left, design_.top, design_.width, design_.height);
}

void Unit::ApplyFont() {
    win32::UniqueGdiObject font = CreateFontForScale(design_.font, Scale());
    HGDIOBJ chosen = font ? font.get() : GetStockObject(DEFAULT_GUI_FONT);
    if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
    font_ = std::move(font);
}

HFONT Unit::Font() const {
    return static_cast<HFONT>(font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
}

void Unit::Paint(HDC dc, const RECT& client) {
    if (design_.kind == UnitKind::kTransparentLabel) {
        // No background of its own: the window's background shows.
        win32::UniqueGdiObject brush(CreateSolidBrush(owner_.Design().background));
        FillRect(dc, &client, static_cast<HBRUSH>(brush.get()));
    } else {
        win32::UniqueGdiObject brush(CreateSolidBrush(design_.back_color));
        FillRect(dc, &client, static_cast<HBRUSH>(brush.get()));
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, design_.text_color);
    HGDIOBJ old = SelectObject(dc, Font());
    RECT box = client;
    UINT align = design_.align == Align::kCenter ? DT_CENTER : DT_LEFT;
    DrawTextA(dc, design_.text ? design_.text : "", -1, &box,
              DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | align);
    SelectObject(dc, old);
}

bool Unit::RegisterUnitClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSA unit_class = {};
    unit_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    unit_class.lpfnWndProc = UnitProc;
    unit_class.hInstance = Instance();
    unit_class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    unit_class.lpszClassName = kUnitClass;
    registered = RegisterClassA(&unit_class) != 0;
    return registered;
}

LRESULT CALLBACK Unit::UnitProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* unit = reinterpret_cast<Unit*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (unit) {
        switch (message) {
            case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
            case WM_GETFONT: return reinterpret_cast<LRESULT>(unit->Font());
            case WM_PAINT: {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(window, &paint);
                RECT client;
                GetClientRect(window, &client);
                unit->Paint(dc, client);
                EndPaint(window, &paint);
                return 0;
            }
            case WM_SETCURSOR:
                if (LOWORD(lparam) == HTCLIENT && unit->design_.cursor) {
                    SetCursor(LoadCursorA(nullptr, unit->design_.cursor));
                    return TRUE;
                }
                break;
            default: break;
        }
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace velmora::ui
