// One unit of a shown window. Labels and the picture box are windows of our
// own class (a system static control would let clicks fall through to the
// parent); the drive box is a system combo box (ui/drive_box.h), the
// picture box draws a decoded picture (ui/picture_box.h).
#pragma once

#include <windows.h>

#include "services/win32_handles.h"
#include "ui/dpi_scale.h"
#include "ui/window_design.h"

namespace velmora::ui {

class ProgramWindow;

class Unit {
public:
    Unit(ProgramWindow& owner, const UnitDesign& design, int index)
        : owner_(owner), design_(design), index_(index) {}
    virtual ~Unit() = default;
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    virtual bool Create(HWND parent);

    HWND Handle() const { return handle_; }
    const UnitDesign& Design() const { return design_; }
    int Index() const { return index_; }
    bool Owns(HWND window) const { return window && (window == handle_ || IsChild(handle_, window)); }

    // Colours for a system control child (WM_CTLCOLOR...); nullptr: default.
    virtual HBRUSH ControlColors(HDC) { return nullptr; }
    virtual void OnCommand(int) {}

    // Places the unit and sets its font for the window's new DPI.
    virtual void Rescale();

protected:
    // The unit's rectangle in the window's client area at the window's DPI.
    virtual Box Place() const;
    // The new font is in place before the old one is deleted.
    void ApplyFont();
    HFONT Font() const;
    virtual void Paint(HDC dc, const RECT& client);
    const DpiScale& Scale() const;
    static HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

    ProgramWindow& owner_;
    UnitDesign design_;
    int index_;
    HWND handle_ = nullptr;
    win32::UniqueGdiObject font_;

private:
    static bool RegisterUnitClass();
    static LRESULT CALLBACK UnitProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
};

// A unit without a window of its own (the ZIP unit: the program object
// behind it lives with the window's owner).
class InvisibleUnit final : public Unit {
public:
    using Unit::Unit;
    bool Create(HWND) override { return true; }
};

}  // namespace velmora::ui
