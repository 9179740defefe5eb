#include "ui/basic_window.h"

#include <utility>

#include "services/product_text.h"
#include "services/win32_handles.h"

namespace velmora::ui {
namespace {

// The windows are Unicode windows: their titles and texts are the
// product's code page 936 texts converted explicitly (services/product_text.h).
constexpr wchar_t kWindowClass[] = L"VelmoraProgramWindow";

}  // namespace

BasicWindow::BasicWindow(WindowDesign design) : design_(std::move(design)) {}

BasicWindow::~BasicWindow() {
    Destroy();
    if (registered_) frame::UnregisterProgramWindow(this);
}

void BasicWindow::Destroy() {
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

void BasicWindow::Bind(int unit, EventKind kind, Routine routine) {
    bindings_.push_back({unit, kind, std::move(routine)});
}

std::optional<bool> BasicWindow::Raise(int unit, EventKind kind, const EventArgs& args) {
    if (frame::EventsSuspended()) return std::nullopt;
    for (Binding& binding : bindings_) {
        if (binding.unit == unit && binding.kind == kind) return binding.routine(args);
    }
    return std::nullopt;
}

RECT BasicWindow::InitialPlacement() const {
    int left = (GetSystemMetrics(SM_CXSCREEN) - design_.outer_width) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - design_.outer_height) / 2;
    return {left, top, left + design_.outer_width, top + design_.outer_height};
}

bool BasicWindow::CreateFrameWindow() {
    static bool class_registered = false;
    if (!class_registered) {
        WNDCLASSW window_class = {};
        window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        window_class.lpfnWndProc = WindowProc;
        window_class.hInstance = Instance();
        window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        window_class.lpszClassName = kWindowClass;  // no class brush: we paint our own
        class_registered = RegisterClassW(&window_class) != 0;
    }
    RECT place = InitialPlacement();
    window_ = CreateWindowExW(0, kWindowClass, ProductTextToWide(design_.title).c_str(),
                              kProgramWindowStyle, place.left, place.top,
                              place.right - place.left, place.bottom - place.top, nullptr,
                              nullptr, Instance(), this);
    if (!window_) return false;
    Created();
    return true;
}

// The design's one 32 x 32 image for the caption and the taskbar.
void BasicWindow::SetIcons() {
    HANDLE icon = LoadImageA(Instance(), MAKEINTRESOURCEA(design_.icon_resource), IMAGE_ICON, 32,
                             32, LR_SHARED);
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

bool BasicWindow::Load() {
    if (!CreateFrameWindow()) return false;
    frame::RegisterProgramWindow(this);
    registered_ = true;
    SetIcons();
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    if (!CreateUnits()) return false;
    Raise(kWindowItself, EventKind::kCreated, {});
    if (IsWindow(window_) && design_.visible) ShowWindow(window_, SW_SHOW);
    return true;
}

bool BasicWindow::PreTranslate(MSG& message) {
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE && design_.escape_closes) {
        SendMessageW(window_, WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

LRESULT CALLBACK BasicWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<BasicWindow*>(create->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<BasicWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->HandleMessage(message, wparam, lparam);
}

LRESULT BasicWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window_, &client);
            win32::UniqueGdiObject brush(CreateSolidBrush(BackgroundColor()));
            FillRect(reinterpret_cast<HDC>(wparam), &client, static_cast<HBRUSH>(brush.get()));
            return 1;
        }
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
            return DefWindowProcW(gone, message, wparam, lparam);
        }
        default: break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace velmora::ui
