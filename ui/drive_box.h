// The drive box: a drop-down list of the fixed drives, each with its label,
// that keeps the letter chosen.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "services/win32_handles.h"
#include "ui/unit.h"

namespace velmora::ui {

// The drive of the current folder, upper case.
char CurrentDriveLetter();

class DriveBox final : public Unit {
public:
    using Unit::Unit;

    bool Create(HWND parent) override;
    // The height of a drop-down list is that of its open list.
    Box Place() const override;
    HBRUSH ControlColors(HDC dc) override;
    void OnCommand(int notification) override;

    AccessibleFacts Facts() const override;

    // The letter chosen or, with none, the current folder's drive.
    std::string Letter() const;
    void SetLetter(const std::string& text);

protected:
    // The system's combo box object answers for its list and its open and
    // close actions.
    bool KeepsSystemObject() const override { return true; }

private:
    static LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    std::wstring SelectedText() const;
    // Lists the fixed drives and selects the stored letter or, with none,
    // the drive the program runs from.
    void Fill();
    int FindEntry(char letter) const;
    void Select(int entry);

    std::optional<char> stored_;
    WNDPROC system_procedure_ = nullptr;
    win32::UniqueGdiObject background_;
};

}  // namespace velmora::ui
