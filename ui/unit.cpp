#include "ui/unit.h"

#include "services/product_text.h"
#include "ui/screen_dpi.h"
#include "ui/window.h"

namespace velmora::ui {
namespace {

constexpr wchar_t kUnitClass[] = L"VelmoraUnit";
// What a screen reader says a command's default action does: press it.
constexpr char kPressAction[] = "按下";

UINT TextFormat(const UnitDesign& design) {
    return DT_NOCLIP | DT_SINGLELINE | DT_VCENTER |
           (design.align == Align::kCenter ? DT_CENTER : DT_LEFT);
}

}  // namespace

Unit::Unit(ProgramWindow& owner, const UnitDesign& design, int index)
    : owner_(owner),
      design_(design),
      index_(index),
      text_(ProductTextToWide(design.text ? design.text : "")) {}

bool Unit::Create(HWND parent) {
    if (!RegisterUnitClass()) return false;
    DWORD ex_style = design_.kind == UnitKind::kTransparentLabel ? WS_EX_TRANSPARENT : 0;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (design_.tab_stop ? WS_TABSTOP : 0);
    Box place = Place();
    handle_ = CreateWindowExW(ex_style, kUnitClass, text_.c_str(), style, place.left, place.top,
                              place.Width(), place.Height(), parent, nullptr, Instance(), this);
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
    if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
    font_ = std::move(font);
}

HFONT Unit::Font() const {
    return static_cast<HFONT>(font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
}

// With a high-contrast theme the theme's colours replace the design's: its
// text colour, and its link colour for a command.
COLORREF Unit::TextColor() const {
    if (!owner_.HighContrast()) return design_.text_color;
    return GetSysColor(design_.command ? COLOR_HOTLIGHT : COLOR_WINDOWTEXT);
}

// A transparent label shows the window's background.
COLORREF Unit::BackColor() const {
    if (design_.kind == UnitKind::kTransparentLabel) return owner_.BackgroundColor();
    return owner_.HighContrast() ? GetSysColor(COLOR_WINDOW) : design_.back_color;
}

void Unit::Paint(HDC dc, const RECT& client) {
    win32::UniqueGdiObject brush(CreateSolidBrush(BackColor()));
    FillRect(dc, &client, static_cast<HBRUSH>(brush.get()));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TextColor());
    HGDIOBJ old = SelectObject(dc, Font());
    RECT box = client;
    DrawTextW(dc, text_.c_str(), -1, &box, TextFormat(design_));
    PaintFocus(dc, client);
    SelectObject(dc, old);
}

// A dotted rectangle round the text, as Windows draws it round a focused
// button's caption, kept inside the unit.
void Unit::PaintFocus(HDC dc, const RECT& client) {
    if (!design_.command || GetFocus() != handle_) return;
    RECT text = client;
    DrawTextW(dc, text_.c_str(), -1, &text, TextFormat(design_) | DT_CALCRECT);
    int width = text.right - text.left;
    int height = text.bottom - text.top;
    RECT cue;
    cue.left = design_.align == Align::kCenter ? (client.right - width) / 2 : client.left;
    cue.top = (client.bottom - height) / 2;
    cue.right = cue.left + width;
    cue.bottom = cue.top + height;
    InflateRect(&cue, 2, 1);
    IntersectRect(&cue, &cue, &client);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &cue);
}

AccessibleFacts Unit::Facts() const {
    AccessibleFacts facts;
    facts.name = design_.accessible_name ? ProductTextToWide(design_.accessible_name) : text_;
    if (design_.accessible_description)
        facts.description = ProductTextToWide(design_.accessible_description);
    if (design_.command) {
        facts.role = ROLE_SYSTEM_PUSHBUTTON;
        facts.default_action = ProductTextToWide(kPressAction);
        facts.state = STATE_SYSTEM_FOCUSABLE | (GetFocus() == handle_ ? STATE_SYSTEM_FOCUSED : 0);
    } else if (design_.kind == UnitKind::kPictureBox) {
        facts.role = ROLE_SYSTEM_GRAPHIC;
        facts.state = STATE_SYSTEM_READONLY;
    } else {
        facts.role = ROLE_SYSTEM_STATICTEXT;
        facts.state = STATE_SYSTEM_READONLY;
    }
    return facts;
}

IAccessible* Unit::AccessibleParent() const { return owner_.Accessible(); }

// Runs later from the message loop, where the window's pre-translation
// raises the command as a key would.
bool Unit::DoDefaultAction() {
    if (!design_.command || !handle_) return false;
    return PostMessageW(handle_, kInvokeUnitMessage, 0, 0) != FALSE;
}

bool Unit::RegisterUnitClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW unit_class = {};
    unit_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    unit_class.lpfnWndProc = UnitProc;
    unit_class.hInstance = Instance();
    unit_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    unit_class.lpszClassName = kUnitClass;
    registered = RegisterClassW(&unit_class) != 0;
    return registered;
}

LRESULT CALLBACK Unit::UnitProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Unit*>(create->lpCreateParams)->handle_ = window;
    }
    auto* unit = reinterpret_cast<Unit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (unit && unit->handle_ == window) return unit->HandleMessage(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Unit::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND: return 1;  // painted whole in WM_PAINT
        case WM_GETFONT: return reinterpret_cast<LRESULT>(Font());
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(handle_, &paint);
            RECT client;
            GetClientRect(handle_, &client);
            Paint(dc, client);
            EndPaint(handle_, &paint);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(lparam) == HTCLIENT && design_.cursor) {
                SetCursor(LoadCursorA(nullptr, design_.cursor));
                return TRUE;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The system itself announces the focus of a window to screen
            // readers (EVENT_OBJECT_FOCUS); only the cue is ours.
            if (design_.command) InvalidateRect(handle_, nullptr, FALSE);
            break;
        case WM_GETOBJECT:
            if (LRESULT answer = accessible_.Answer(*this, wparam, lparam, KeepsSystemObject()))
                return answer;
            break;
        default: break;
    }
    return DefWindowProcW(handle_, message, wparam, lparam);
}

}  // namespace velmora::ui
