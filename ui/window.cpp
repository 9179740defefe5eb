#include "ui/window.h"

#include <utility>

#include "ui/drive_box.h"
#include "ui/picture_box.h"
#include "ui/unit.h"

namespace velmora::ui {
namespace {

int KeyStateMask() {
    int mask = 0;
    if (GetKeyState(VK_CONTROL) < 0) mask |= 1;
    if (GetKeyState(VK_SHIFT) < 0) mask |= 2;
    if (GetKeyState(VK_MENU) < 0) mask |= 4;
    return mask;
}

std::unique_ptr<Unit> MakeUnit(ProgramWindow& owner, const UnitDesign& design, int index) {
    switch (design.kind) {
        case UnitKind::kPictureBox: return std::make_unique<PictureBox>(owner, design, index);
        case UnitKind::kDriveBox: return std::make_unique<DriveBox>(owner, design, index);
        case UnitKind::kZipUnit: return std::make_unique<InvisibleUnit>(owner, design, index);
        default: return std::make_unique<Unit>(owner, design, index);
    }
}

DriveBox* AsDriveBox(const std::vector<std::unique_ptr<Unit>>& units, int unit) {
    if (unit < 0 || unit >= static_cast<int>(units.size())) return nullptr;
    Unit* found = units[static_cast<size_t>(unit)].get();
    return found->Design().kind == UnitKind::kDriveBox ? static_cast<DriveBox*>(found) : nullptr;
}

}  // namespace

ProgramWindow::ProgramWindow(WindowDesign design) : BasicWindow(std::move(design)) {}

// The window goes while its units still exist: their windows call them
// until they are destroyed.
ProgramWindow::~ProgramWindow() { Destroy(); }

bool ProgramWindow::CreateUnits() {
    const std::vector<UnitDesign>& designs = Design().units;
    for (size_t i = 0; i < designs.size(); ++i) {
        units_.push_back(MakeUnit(*this, designs[i], static_cast<int>(i)));
        if (!units_.back()->Create(Handle())) return false;
    }
    for (auto& unit : units_) {
        if (unit->Design().visible && unit->Handle()) ShowWindow(unit->Handle(), SW_SHOWNA);
    }
    return true;
}

HWND ProgramWindow::UnitHandle(int unit) const {
    return unit >= 0 && unit < static_cast<int>(units_.size()) ? units_[unit]->Handle() : nullptr;
}

int ProgramWindow::UnitIndex(const char* name) const {
    const std::vector<UnitDesign>& designs = Design().units;
    for (size_t i = 0; i < designs.size(); ++i) {
        if (lstrcmpA(designs[i].name, name) == 0) return static_cast<int>(i);
    }
    return -1;
}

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
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
        MoveFocusToNextTabStop();
        return true;
    }
    return BasicWindow::PreTranslate(message);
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

LRESULT ProgramWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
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
        default: break;
    }
    LRESULT result = 0;
    if (HandleDpiMessage(message, wparam, lparam, &result)) return result;
    return BasicWindow::HandleMessage(message, wparam, lparam);
}

}  // namespace velmora::ui
