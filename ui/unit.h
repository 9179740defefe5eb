// One unit of a shown window. Labels and the picture box are windows of our
// own class (a system static control would let clicks fall through to the
// parent); the drive box is a system combo box (ui/drive_box.h), the
// picture box draws a decoded picture (ui/picture_box.h).
#pragma once

#include <windows.h>

#include <string>

#include "services/win32_handles.h"
#include "ui/accessible.h"
#include "ui/dpi_scale.h"
#include "ui/window_design.h"

namespace velmora::ui {

class ProgramWindow;

class Unit : public AccessibleElement {
public:
    Unit(ProgramWindow& owner, const UnitDesign& design, int index);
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

    // What a screen reader reads of the unit.
    HWND AccessibleWindow() const override { return handle_; }
    AccessibleFacts Facts() const override;
    IAccessible* AccessibleParent() const override;
    bool DoDefaultAction() override;
    // The unit's object with a reference for the caller.
    IAccessible* Accessible() { return accessible_.Get(*this, KeepsSystemObject()); }

    // The text shown (the design's, code page 936, converted).
    const std::wstring& WideText() const { return text_; }

protected:
    // A system control keeps the system's object for what the unit does not
    // say itself.
    virtual bool KeepsSystemObject() const { return false; }
    // The unit's rectangle in the window's client area at the window's DPI.
    virtual Box Place() const;
    // The new font is in place before the old one is deleted.
    void ApplyFont();
    HFONT Font() const;
    virtual void Paint(HDC dc, const RECT& client);
    // The focus cue around the text of a command that has the focus.
    void PaintFocus(HDC dc, const RECT& client);
    COLORREF TextColor() const;
    COLORREF BackColor() const;
    const DpiScale& Scale() const;
    static HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

    ProgramWindow& owner_;
    UnitDesign design_;
    int index_;
    HWND handle_ = nullptr;
    win32::UniqueGdiObject font_;
    std::wstring text_;
    AccessibleObject accessible_;

private:
    static bool RegisterUnitClass();
    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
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
