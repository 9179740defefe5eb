// A program window shown to the user: the basic window (ui/basic_window.h)
// with its units (labels, transparent labels, a picture box, a drive box and
// an invisible ZIP unit), scaled to the DPI of the screen it is shown on.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "services/win32_handles.h"
#include "ui/accessible.h"
#include "ui/basic_window.h"
#include "ui/dpi_scale.h"
#include "ui/window_design.h"

namespace velmora::ui {

class Unit;

// Posted to a command unit when a screen reader asks for its default
// action; the window's pre-translation raises the command from the loop.
constexpr UINT kInvokeUnitMessage = WM_APP + 0x56;

// Test seam: the high-contrast state comes from `reader` instead of the
// system until called again with nullptr (Wine always reports it off).
using HighContrastReader = bool (*)();
void OverrideHighContrastReader(HighContrastReader reader);

class ProgramWindow final : public BasicWindow, public AccessibleElement {
public:
    explicit ProgramWindow(WindowDesign design);
    ~ProgramWindow() override;

    HWND UnitHandle(int unit) const;
    int UnitIndex(const char* name) const;
    const DpiScale& Scale() const { return scale_; }

    // Reading and setting the drive box's drive letter.
    std::string DriveLetter(int unit) const;
    void SetDriveLetter(int unit, const std::string& text);

    bool PreTranslate(MSG& message) override;

    // True while the system's high-contrast theme is on: the window and its
    // units paint with the theme's colours instead of the design's.
    bool HighContrast() const { return high_contrast_; }
    COLORREF BackgroundColor() const override;

    // The window's client area as a screen reader sees it: the title, and
    // the visible units in reading order.
    HWND AccessibleWindow() const override { return Handle(); }
    AccessibleFacts Facts() const override;
    int AccessibleChildCount() const override { return static_cast<int>(reading_order_.size()); }
    IAccessible* AccessibleChild(int index) override;
    HWND AccessibleChildWindow(int index) const override;
    // The window's object with a reference for the caller.
    IAccessible* Accessible() { return accessible_.Get(*this); }

private:
    // Scaling to the screen's DPI (ui/window_dpi.cpp).
    RECT InitialPlacement() const override;
    void Created() override;
    void SetIcons() override;
    SIZE OuterSize(int dpi) const;
    void FitToDesign(const POINT* top_left);
    void ApplyDpi(int dpi, const RECT* suggested);
    // The messages of a move to a screen of another DPI; false for others.
    bool HandleDpiMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

    bool CreateUnits() override;
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
    // Tab and Shift+Tab among the tab stops, in the design's tab order.
    void MoveFocusToNextTabStop(bool backwards);
    std::vector<int> UnitsInOrder(const std::vector<const char*>& names, bool tab_stops) const;
    Unit* CommandOwning(HWND window) const;
    bool ReadHighContrast();

    std::vector<std::unique_ptr<Unit>> units_;
    std::vector<int> tab_order_, reading_order_;
    HWND focus_before_deactivation_ = nullptr;
    bool high_contrast_ = false;
    AccessibleObject accessible_;
    DpiScale scale_{kDesignDpi};
    win32::UniqueIcon big_icon_, small_icon_;  // made for a DPI other than 96
};

}  // namespace velmora::ui
