// The part of a program window every program needs: the window itself,
// created hidden from its design, the events bound to the program's routines,
// closing and the end of the window. The uninstaller's window, which is
// never shown, is no more than this; a window shown with units and scaled to
// the screen's DPI builds on it (ui/window.h).
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

#include "ui/frame.h"
#include "ui/window_design.h"

namespace velmora::ui {

class BasicWindow : public frame::MessageFilter {
public:
    explicit BasicWindow(WindowDesign design);
    virtual ~BasicWindow();
    BasicWindow(const BasicWindow&) = delete;
    BasicWindow& operator=(const BasicWindow&) = delete;

    void Bind(int unit, EventKind kind, Routine routine);

    // Creates the window hidden with its units, raises the created event,
    // then shows the window when its design says so. False when the
    // window could not be created.
    bool Load();

    HWND Handle() const override { return window_; }
    const WindowDesign& Design() const { return design_; }
    // The colour the window's background is painted in.
    virtual COLORREF BackgroundColor() const { return design_.background; }

    bool PreTranslate(MSG& message) override;

protected:
    std::optional<bool> Raise(int unit, EventKind kind, const EventArgs& args);
    // Destroys the window while the object is whole: a derived window calls
    // it first in its destructor, before its units go.
    void Destroy();

    // Where the window is created: the design's outer size, centred on the
    // primary screen.
    virtual RECT InitialPlacement() const;
    // Runs once the window exists, before it is registered with the frame.
    virtual void Created() {}
    virtual void SetIcons();
    // Creates the units of the design and shows the visible ones.
    virtual bool CreateUnits() { return true; }
    virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

    static HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    bool CreateFrameWindow();

    WindowDesign design_;
    HWND window_ = nullptr;
    struct Binding {
        int unit;
        EventKind kind;
        Routine routine;
    };
    std::vector<Binding> bindings_;
    bool registered_ = false;
};

// The window's style: a caption with a system menu and a minimise box.
constexpr DWORD kProgramWindowStyle =
    WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_DLGFRAME | WS_CLIPCHILDREN;

}  // namespace velmora::ui
