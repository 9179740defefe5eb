#include "ui/window.h"

#include <cctype>


namespace velmora::ui {
namespace {

constexpr char kWindowClass[] = "VelmoraProgramWindow";
constexpr char kUnitClass[] = "VelmoraUnit";
// " （硬盘）" (hard disk): a leading ASCII space and full-width brackets.
constexpr char kFixedDriveSuffix[] = " （硬盘）";

PictureDecoder g_picture_decoder = nullptr;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

int KeyStateMask() {
    int mask = 0;
    if (GetKeyState(VK_CONTROL) < 0) mask |= 1;
    if (GetKeyState(VK_SHIFT) < 0) mask |= 2;
    if (GetKeyState(VK_MENU) < 0) mask |= 4;
    return mask;
}

win32::UniqueGdiObject CreateDesignFont(const FontSpec& spec) {
    if (!spec.face) return {};
    LOGFONTA font = {};
    font.lfHeight = spec.height;
    font.lfWeight = spec.weight;
    font.lfUnderline = spec.underline ? TRUE : FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = PROOF_QUALITY;
    lstrcpynA(font.lfFaceName, spec.face, LF_FACESIZE);
    return win32::UniqueGdiObject(CreateFontIndirectA(&font));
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
        handle_ = CreateWindowExA(ex_style, kUnitClass, design_.text ? design_.text : "",
                                  WS_CHILD | WS_CLIPSIBLINGS, design_.left, design_.top,
                                  design_.width, design_.height, parent, nullptr, Instance(), this);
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

protected:
    void ApplyFont() {
        font_ = CreateDesignFont(design_.font);
        HGDIOBJ font = font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT);
        if (handle_) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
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

private:
    static DWORD DisplayBitsPerPixel() {
        DEVMODEA mode = {};
        mode.dmSize = sizeof mode;
        return EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) ? mode.dmBitsPerPel
                                                                           : 32;
    }
    win32::UniqueGdiObject bitmap_;
};

class DriveBox final : public Unit {
public:
    using Unit::Unit;

    bool Create(HWND parent) override {
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_VSCROLL | CBS_DROPDOWNLIST |
                      CBS_AUTOHSCROLL | (design_.tab_stop ? WS_TABSTOP : 0);
        // The height of a drop-down list is that of its open list.
        int height = design_.height > 80 ? design_.height : 80;
        handle_ = CreateWindowExA(0, "COMBOBOX", "", style, design_.left, design_.top,
                                  design_.width, height, parent, nullptr, Instance(), nullptr);
        if (!handle_) return false;
        ApplyFont();
        background_.reset(CreateSolidBrush(design_.back_color));
        Fill();
        return true;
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
    // Centred on the primary screen in place of the design position.
    int left = (GetSystemMetrics(SM_CXSCREEN) - design_.outer_width) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - design_.outer_height) / 2;
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_DLGFRAME | WS_CLIPCHILDREN;
    window_ = CreateWindowExA(0, kWindowClass, design_.title, style, left, top,
                              design_.outer_width, design_.outer_height, nullptr, nullptr,
                              Instance(), this);
    if (!window_) return false;
    RECT outer;
    GetWindowRect(window_, &outer);
    if (outer.right - outer.left != design_.outer_width ||
        outer.bottom - outer.top != design_.outer_height)
        SetWindowPos(window_, nullptr, left, top, design_.outer_width, design_.outer_height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

bool ProgramWindow::Load() {
    if (!CreateFrameWindow()) return false;
    frame::RegisterProgramWindow(this);
    registered_ = true;
    HANDLE icon = LoadImageA(Instance(), MAKEINTRESOURCEA(design_.icon_resource), IMAGE_ICON, 32,
                             32, LR_SHARED);
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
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
