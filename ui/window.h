// A program window shown to the user: the basic window (ui/basic_window.h)
// with its units (labels, transparent labels, a picture box, a drive box and
// an invisible ZIP unit), scaled to the DPI of the screen it is shown on.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "services/win32_handles.h"
#include "ui/basic_window.h"
#include "ui/dpi_scale.h"
#include "ui/window_design.h"

namespace velmora::ui {

class Unit;

class ProgramWindow final : public BasicWindow {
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
    void MoveFocusToNextTabStop();

    std::vector<std::unique_ptr<Unit>> units_;
    DpiScale scale_{kDesignDpi};
    win32::UniqueIcon big_icon_, small_icon_;  // made for a DPI other than 96
};

}  // namespace velmora::ui
