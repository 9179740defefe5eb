#include "ui/window.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "ui/module_grid.h"
#include "ui/screen_dpi.h"

namespace velmora::ui {
namespace {

constexpr char kWindowClass[] = "VelmoraProgramWindow";
constexpr char kUnitClass[] = "VelmoraUnit";
// " （硬盘）" (hard disk): a leading ASCII space and full-width brackets.
constexpr char kFixedDriveSuffix[] = " （硬盘）";
// Sent only to programs that declare per-monitor DPI awareness (Windows
// 8.1 and 10); the headers name them for newer targets than ours.
constexpr UINT kDpiChanged = 0x02E0;        // WM_DPICHANGED
constexpr UINT kGetDpiScaledSize = 0x02E4;  // WM_GETDPISCALEDSIZE
constexpr DWORD kWindowStyle =
    WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_DLGFRAME | WS_CLIPCHILDREN;

PictureDecoder g_picture_decoder = nullptr;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

int KeyStateMask() {
    int mask = 0;
    if (GetKeyState(VK_CONTROL) < 0) mask |= 1;
    if (GetKeyState(VK_SHIFT) < 0) mask |= 2;
    if (GetKeyState(VK_MENU) < 0) mask |= 4;
    return mask;
}

char CurrentDriveLetter() {
    char folder[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    return static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
}

}  // namespace

// One unit of a window. Labels and the picture box are windows of our own
// class (a system static control would let clicks fall through to the
// parent); the drive box is a system combo box.
class Unit {
public:
    Unit(ProgramWindow& owner, const UnitDesign& design, int index)
        : owner_(owner), design_(design), index_(index) {}
    virtual ~Unit() = default;
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    virtual bool Create(HWND parent) {
        if (!RegisterUnitClass()) return false;
        DWORD ex_style = design_.kind == UnitKind::kTransparentLabel ? WS_EX_TRANSPARENT : 0;
        Box place = Place();
        handle_ = CreateWindowExA(ex_style, kUnitClass, design_.text ? design_.text : "",
                                  WS_CHILD | WS_CLIPSIBLINGS, place.left, place.top, place.Width(),
                                  place.Height(), parent, nullptr, Instance(), this);
        ApplyFont();
        return handle_ != nullptr;
    }

    HWND Handle() const { return handle_; }
    const UnitDesign& Design() const { return design_; }
    int Index() const { return index_; }
    bool Owns(HWND window) const { return window && (window == handle_ || IsChild(handle_, window)); }

    // Colours for a system control child (WM_CTLCOLOR...); nullptr: default.
    virtual HBRUSH ControlColors(HDC) { return nullptr; }
    virtual void OnCommand(int) {}

    // Places the unit and sets its font for the window's new DPI.
    virtual void Rescale() {
        if (!handle_) return;
        ApplyFont();
        Box place = Place();
        MoveWindow(handle_, place.left, place.top, place.Width(), place.Height(), TRUE);
    }

protected:
    // The unit's rectangle in the window's client area at the window's DPI.
    virtual Box Place() const {
        return owner_.Scale().Rect(design_.left, design_.top, design_.width, design_.height);
    }

    // The new font is in place before the old one is deleted.
    void ApplyFont() {
        win32::UniqueGdiObject font = CreateFontForScale(design_.font, owner_.Scale());
        HGDIOBJ chosen = font ? font.get() : GetStockObject(DEFAULT_GUI_FONT);
        if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
        font_ = std::move(font);
    }
    HFONT Font() const {
        return static_cast<HFONT>(font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
    }

    virtual void Paint(HDC dc, const RECT& client) {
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

    ProgramWindow& owner_;
    UnitDesign design_;
    int index_;
    HWND handle_ = nullptr;
    win32::UniqueGdiObject font_;

private:
    static bool RegisterUnitClass() {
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

    static LRESULT CALLBACK UnitProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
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
};

namespace {

class PictureBox final : public Unit {
public:
    using Unit::Unit;
    bool Create(HWND parent) override {
        if (g_picture_decoder && design_.picture.png)
            bitmap_ = g_picture_decoder(design_.picture.png, design_.picture.size);
        return Unit::Create(parent);
    }

protected:
    void Paint(HDC dc, const RECT& client) override {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        if (!bitmap_) return;  // an undecodable image leaves the background
        if (owner_.Scale().IsDesignDpi())
            StretchToFill(dc, client);
        else
            DrawWholeModules(dc, client);
    }

private:
    // At 96 DPI: the picture stretched to the whole box, as designed.
    void StretchToFill(HDC dc, const RECT& client) {
        BITMAP info = {};
        GetObjectA(bitmap_.get(), sizeof info, &info);
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, bitmap_.get());
        SetStretchBltMode(dc, DisplayBitsPerPixel() > 16 ? HALFTONE : COLORONCOLOR);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, info.bmWidth,
                   info.bmHeight, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }

    // At any other DPI: every module the same whole number of pixels, not
    // smoothed, centred in the box; made once for the box's size. The
    // margin left around a QR code is its quiet zone's colour, so the code
    // still fills its box as it does at 96 DPI.
    void DrawWholeModules(HDC dc, const RECT& client) {
        BgrImage picture = Pixels();
        if (!picture.bits) return;
        ModulePlacement place = DpiScale::PlaceModules(modules_, client.right, client.bottom);
        if (place.side <= 0) return;
        if (place.module_pixels > 0) {
            const uint8_t* corner = picture.bits;  // blue, green, red
            win32::UniqueGdiObject quiet(CreateSolidBrush(RGB(corner[2], corner[1], corner[0])));
            FillRect(dc, &client, static_cast<HBRUSH>(quiet.get()));
        }
        if (scaled_side_ != place.side) {
            scaled_ = Resampled(place);
            scaled_side_ = place.side;
        }
        if (!scaled_) return;
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, scaled_.get());
        BitBlt(dc, place.left, place.top, place.side, place.side, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }

    win32::UniqueGdiObject Resampled(const ModulePlacement& place) {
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
    BgrImage Pixels() {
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

    static size_t Stride(int width) {
        return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    }

    static DWORD DisplayBitsPerPixel() {
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        return EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) ? mode.dmBitsPerPel
                                                                           : 32;
    }
    win32::UniqueGdiObject bitmap_;
    std::vector<uint8_t> pixels_;
    int modules_ = 0;  // the QR grid across the picture; 0: none found
    win32::UniqueGdiObject scaled_;
    int scaled_side_ = 0;
};

class DriveBox final : public Unit {
public:
    using Unit::Unit;

    bool Create(HWND parent) override {
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_VSCROLL | CBS_DROPDOWNLIST |
                      CBS_AUTOHSCROLL | (design_.tab_stop ? WS_TABSTOP : 0);
        Box place = Place();
        handle_ = CreateWindowExA(0, "COMBOBOX", "", style, place.left, place.top, place.Width(),
                                  place.Height(), parent, nullptr, Instance(), nullptr);
        if (!handle_) return false;
        ApplyFont();
        background_.reset(CreateSolidBrush(design_.back_color));
        Fill();
        return true;
    }

    // The height of a drop-down list is that of its open list.
    Box Place() const override {
        int height = design_.height > 80 ? design_.height : 80;
        return owner_.Scale().Rect(design_.left, design_.top, design_.width, height);
    }

    HBRUSH ControlColors(HDC dc) override {
        SetTextColor(dc, design_.text_color);
        SetBkColor(dc, design_.back_color);
        return static_cast<HBRUSH>(background_.get());
    }

    void OnCommand(int notification) override {
        if (notification != CBN_SELCHANGE) return;
        LRESULT selected = SendMessageA(handle_, CB_GETCURSEL, 0, 0);
        stored_.reset();
        if (selected != CB_ERR)
            stored_ = static_cast<char>(SendMessageA(handle_, CB_GETITEMDATA, selected, 0));
    }

    std::string Letter() const { return std::string(1, stored_ ? *stored_ : CurrentDriveLetter()); }

    void SetLetter(const std::string& text) {
        char wanted = text.empty() ? CurrentDriveLetter()
                                   : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        Select(FindEntry(wanted));
    }

private:
    // Lists the fixed drives and selects the stored letter or, with none,
    // the drive the program runs from.
    void Fill() {
        SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
        char roots[260] = {};
        DWORD length = GetLogicalDriveStringsA(sizeof roots, roots);
        if (length == 0 || length > sizeof roots) length = 0;
        char wanted = stored_ ? *stored_ : CurrentDriveLetter();
        int remembered = -1;
        for (const char* root = roots; root < roots + length && *root; root += lstrlenA(root) + 1) {
            char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
            char root_path[4] = {letter, ':', '\\', '\0'};
            if (GetDriveTypeA(root_path) != DRIVE_FIXED) continue;
            std::string text = std::string(1, letter) + ":" + kFixedDriveSuffix;
            char label[MAX_PATH + 1] = {};
            if (GetVolumeInformationA(root_path, label, MAX_PATH, nullptr, nullptr, nullptr,
                                      nullptr, 0) &&
                label[0])
                text += std::string(" ") + label;
            LRESULT entry = SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            if (entry < 0) continue;
            SendMessageA(handle_, CB_SETITEMDATA, entry, static_cast<LPARAM>(letter));
            if (letter == wanted) remembered = static_cast<int>(entry);
        }
        Select(remembered);
    }

    int FindEntry(char letter) const {
        LRESULT count = SendMessageA(handle_, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            if (static_cast<char>(SendMessageA(handle_, CB_GETITEMDATA, i, 0)) == letter)
                return static_cast<int>(i);
        }
        return -1;
    }

    void Select(int entry) {
        SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        stored_.reset();
        if (entry >= 0) stored_ = static_cast<char>(SendMessageA(handle_, CB_GETITEMDATA, entry, 0));
    }

    std::optional<char> stored_;
    win32::UniqueGdiObject background_;
};

// The ZIP unit has no window; the program object behind it lives with the
// window's owner.
class InvisibleUnit final : public Unit {
public:
    using Unit::Unit;
    bool Create(HWND) override { return true; }
};

std::unique_ptr<Unit> MakeUnit(ProgramWindow& owner, const UnitDesign& design, int index) {
    switch (design.kind) {
        case UnitKind::kPictureBox: return std::make_unique<PictureBox>(owner, design, index);
        case UnitKind::kDriveBox: return std::make_unique<DriveBox>(owner, design, index);
        case UnitKind::kZipUnit: return std::make_unique<InvisibleUnit>(owner, design, index);
        default: return std::make_unique<Unit>(owner, design, index);
    }
}

}  // namespace

void SetPictureDecoder(PictureDecoder decoder) { g_picture_decoder = decoder; }

ProgramWindow::ProgramWindow(WindowDesign design) : design_(std::move(design)) {}

ProgramWindow::~ProgramWindow() {
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    if (registered_) frame::UnregisterProgramWindow(this);
}

void ProgramWindow::Bind(int unit, EventKind kind, Routine routine) {
    bindings_.push_back({unit, kind, std::move(routine)});
}

std::optional<bool> ProgramWindow::Raise(int unit, EventKind kind, const EventArgs& args) {
    if (frame::EventsSuspended()) return std::nullopt;
    for (Binding& binding : bindings_) {
        if (binding.unit == unit && binding.kind == kind) return binding.routine(args);
    }
    return std::nullopt;
}

bool ProgramWindow::CreateFrameWindow() {
    static bool class_registered = false;
    if (!class_registered) {
        WNDCLASSA window_class = {};
        window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        window_class.lpfnWndProc = WindowProc;
        window_class.hInstance = Instance();
        window_class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
        window_class.lpszClassName = kWindowClass;  // no class brush: we paint our own
        class_registered = RegisterClassA(&window_class) != 0;
    }
    // It opens on the primary screen, at the DPI the system was started
    // with; centred there in place of the design position.
    int dpi = SystemDpi();
    SIZE outer = OuterSize(dpi);
    int left = (GetSystemMetrics(SM_CXSCREEN) - outer.cx) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - outer.cy) / 2;
    window_ = CreateWindowExA(0, kWindowClass, design_.title, kWindowStyle, left, top, outer.cx,
                              outer.cy, nullptr, nullptr, Instance(), this);
    if (!window_) return false;
    scale_ = DpiScale(WindowDpi(window_));
    FitToDesign(nullptr);
    return true;
}

// The outer size at a DPI: the design's client area with the frame the
// system draws around it at that DPI, or the design's outer size scaled.
SIZE ProgramWindow::OuterSize(int dpi) const {
    DpiScale scale(dpi);
    SIZE outer = {scale.Length(design_.outer_width), scale.Length(design_.outer_height)};
    if (design_.client_width > 0 && design_.client_height > 0) {
        OuterSizeForClient(scale.Length(design_.client_width), scale.Length(design_.client_height),
                           kWindowStyle, 0, dpi, &outer);
    }
    return outer;
}

// Sizes the window so that its client area is the design's at the
// window's DPI, measured against the frame it really has (a theme or
// larger caption text makes it larger than the system's own estimate);
// at `top_left`, or centred on the primary screen.
void ProgramWindow::FitToDesign(const POINT* top_left) {
    RECT outer, client;
    GetWindowRect(window_, &outer);
    GetClientRect(window_, &client);
    SIZE wanted = {scale_.Length(design_.outer_width), scale_.Length(design_.outer_height)};
    if (design_.client_width > 0 && design_.client_height > 0) {
        int frame_width = (outer.right - outer.left) - client.right;
        int frame_height = (outer.bottom - outer.top) - client.bottom;
        wanted.cx = scale_.Length(design_.client_width) + frame_width;
        wanted.cy = scale_.Length(design_.client_height) + frame_height;
    }
    POINT at = top_left ? *top_left
                        : POINT{(GetSystemMetrics(SM_CXSCREEN) - wanted.cx) / 2,
                                (GetSystemMetrics(SM_CYSCREEN) - wanted.cy) / 2};
    if (outer.right - outer.left != wanted.cx || outer.bottom - outer.top != wanted.cy ||
        outer.left != at.x || outer.top != at.y)
        SetWindowPos(window_, nullptr, at.x, at.y, wanted.cx, wanted.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

// The caption and taskbar icons: at 96 DPI the design's one 32 x 32 image
// for both; otherwise the sizes the system uses at this DPI.
void ProgramWindow::SetIcons() {
    win32::UniqueIcon big, small;
    HANDLE big_shown, small_shown;
    if (scale_.IsDesignDpi()) {
        big_shown = small_shown = LoadImageA(Instance(), MAKEINTRESOURCEA(design_.icon_resource),
                                             IMAGE_ICON, 32, 32, LR_SHARED);
    } else {
        big = LoadIconOfSize(design_.icon_resource, scale_.BigIconSize());
        small = LoadIconOfSize(design_.icon_resource, scale_.SmallIconSize());
        big_shown = big.get();
        small_shown = small.get();
    }
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_shown));
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_shown));
    big_icon_ = std::move(big);  // the icons replaced are no longer shown
    small_icon_ = std::move(small);
}

// The window moved to a screen of another DPI (WM_DPICHANGED): units,
// fonts, icons and the window's size follow.
void ProgramWindow::ApplyDpi(int dpi, const RECT* suggested) {
    scale_ = DpiScale(dpi);
    SetIcons();
    for (auto& unit : units_) unit->Rescale();
    RECT now;
    GetWindowRect(window_, &now);
    POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top};
    SIZE outer = OuterSize(dpi);
    SetWindowPos(window_, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    FitToDesign(&at);
    InvalidateRect(window_, nullptr, TRUE);
}

bool ProgramWindow::Load() {
    if (!CreateFrameWindow()) return false;
    frame::RegisterProgramWindow(this);
    registered_ = true;
    SetIcons();
    SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    for (size_t i = 0; i < design_.units.size(); ++i) {
        units_.push_back(MakeUnit(*this, design_.units[i], static_cast<int>(i)));
        if (!units_.back()->Create(window_)) return false;
    }
    for (auto& unit : units_) {
        if (unit->Design().visible && unit->Handle()) ShowWindow(unit->Handle(), SW_SHOWNA);
    }
    Raise(kWindowItself, EventKind::kCreated, {});
    if (IsWindow(window_) && design_.visible) ShowWindow(window_, SW_SHOW);
    return true;
}

HWND ProgramWindow::UnitHandle(int unit) const {
    return unit >= 0 && unit < static_cast<int>(units_.size()) ? units_[unit]->Handle() : nullptr;
}

int ProgramWindow::UnitIndex(const char* name) const {
    for (size_t i = 0; i < design_.units.size(); ++i) {
        if (lstrcmpA(design_.units[i].name, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

namespace {

DriveBox* AsDriveBox(const std::vector<std::unique_ptr<Unit>>& units, int unit) {
    if (unit < 0 || unit >= static_cast<int>(units.size())) return nullptr;
    Unit* found = units[static_cast<size_t>(unit)].get();
    return found->Design().kind == UnitKind::kDriveBox ? static_cast<DriveBox*>(found) : nullptr;
}

}  // namespace

std::string ProgramWindow::DriveLetter(int unit) const {
    DriveBox* box = AsDriveBox(units_, unit);
    return box ? box->Letter() : std::string(1, CurrentDriveLetter());
}

void ProgramWindow::SetDriveLetter(int unit, const std::string& text) {
    if (DriveBox* box = AsDriveBox(units_, unit)) box->SetLetter(text);
}

bool ProgramWindow::PreTranslate(MSG& message) {
    if (message.message == WM_LBUTTONDOWN) {
        for (auto& unit : units_) {
            if (!unit->Owns(message.hwnd)) continue;
            POINT point = {static_cast<short>(LOWORD(message.lParam)),
                           static_cast<short>(HIWORD(message.lParam))};
            MapWindowPoints(message.hwnd, unit->Handle(), &point, 1);
            EventArgs args{point.x, point.y, KeyStateMask()};
            std::optional<bool> result = Raise(unit->Index(), EventKind::kLeftButtonPressed, args);
            return result.has_value() && !*result;
        }
        return false;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE && design_.escape_closes) {
        SendMessageA(window_, WM_CLOSE, 0, 0);
        return true;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
        MoveFocusToNextTabStop();
        return true;
    }
    return false;
}

void ProgramWindow::MoveFocusToNextTabStop() {
    HWND focus = GetFocus();
    size_t start = 0;
    for (size_t i = 0; i < units_.size(); ++i) {
        if (units_[i]->Owns(focus)) start = i + 1;
    }
    for (size_t step = 0; step < units_.size(); ++step) {
        Unit& candidate = *units_[(start + step) % units_.size()];
        if (candidate.Design().tab_stop && candidate.Handle() && IsWindowVisible(candidate.Handle())) {
            SetFocus(candidate.Handle());
            return;
        }
    }
}

LRESULT CALLBACK ProgramWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lparam);
        auto* self = static_cast<ProgramWindow*>(create->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<ProgramWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) return DefWindowProcA(window, message, wparam, lparam);
    return self->HandleMessage(message, wparam, lparam);
}

LRESULT ProgramWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window_, &client);
            win32::UniqueGdiObject brush(CreateSolidBrush(design_.background));
            FillRect(reinterpret_cast<HDC>(wparam), &client, static_cast<HBRUSH>(brush.get()));
            return 1;
        }
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            HWND control = reinterpret_cast<HWND>(lparam);
            for (auto& unit : units_) {
                if (!unit->Owns(control) && GetParent(control) != unit->Handle()) continue;
                if (HBRUSH brush = unit->ControlColors(reinterpret_cast<HDC>(wparam))) {
                    return reinterpret_cast<LRESULT>(brush);
                }
            }
            break;
        }
        case WM_COMMAND:
            for (auto& unit : units_) {
                if (unit->Handle() && unit->Handle() == reinterpret_cast<HWND>(lparam))
                    unit->OnCommand(HIWORD(wparam));
            }
            break;
        case kGetDpiScaledSize: {
            // Asked before a move to a screen of another DPI: the size is
            // the client area's at that DPI, not the outer size scaled.
            *reinterpret_cast<SIZE*>(lparam) = OuterSize(static_cast<int>(wparam));
            return TRUE;
        }
        case kDpiChanged:
            ApplyDpi(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            return 0;
        case WM_CLOSE: {
            std::optional<bool> allowed = Raise(kWindowItself, EventKind::kCloseQuery, {});
            if (allowed.has_value() && !*allowed) return 0;
            DestroyWindow(window_);
            return 0;
        }
        case WM_DESTROY:
            Raise(kWindowItself, EventKind::kDestroyed, {});
            break;
        case WM_NCDESTROY: {
            HWND gone = window_;
            window_ = nullptr;
            if (registered_) {
                registered_ = false;
                frame::UnregisterProgramWindow(this);
            }
            return DefWindowProcA(gone, message, wparam, lparam);
        }
        default: break;
    }
    return DefWindowProcA(window_, message, wparam, lparam);
}

}  // namespace velmora::ui
