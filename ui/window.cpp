#include "ui/window.h"

#include <utility>

#include "services/product_text.h"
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

HighContrastReader g_high_contrast_reader = nullptr;

bool IsFirstPress(const MSG& message) { return (message.lParam & 0x40000000) == 0; }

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
    tab_order_ = UnitsInOrder(Design().tab_order, true);
    reading_order_ = UnitsInOrder(Design().reading_order, false);
    high_contrast_ = ReadHighContrast();
    return true;
}

// The units named, in that order; without names, every unit in creation
// order. Only units with a window, and for the tab order only tab stops.
std::vector<int> ProgramWindow::UnitsInOrder(const std::vector<const char*>& names,
                                             bool tab_stops) const {
    std::vector<int> order;
    auto take = [&](int index) {
        if (index < 0 || !units_[static_cast<size_t>(index)]->Handle()) return;
        if (tab_stops && !units_[static_cast<size_t>(index)]->Design().tab_stop) return;
        order.push_back(index);
    };
    if (names.empty()) {
        for (size_t i = 0; i < units_.size(); ++i) take(static_cast<int>(i));
    } else {
        for (const char* name : names) take(UnitIndex(name));
    }
    return order;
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
        MoveFocusToNextTabStop(GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    // Enter and Space on a command that has the focus run it, as a press
    // does; a key held down runs it once. Enter elsewhere (the drive box)
    // is left to the unit.
    if (message.message == WM_KEYDOWN &&
        (message.wParam == VK_RETURN || message.wParam == VK_SPACE)) {
        if (Unit* command = CommandOwning(message.hwnd)) {
            if (IsFirstPress(message))
                Raise(command->Index(), EventKind::kInvoked, {0, 0, KeyStateMask()});
            return true;
        }
    }
    if (message.message == kInvokeUnitMessage) {
        if (Unit* command = CommandOwning(message.hwnd))
            Raise(command->Index(), EventKind::kInvoked, {0, 0, 0});
        return true;
    }
    return BasicWindow::PreTranslate(message);
}

Unit* ProgramWindow::CommandOwning(HWND window) const {
    for (const auto& unit : units_) {
        if (unit->Design().command && unit->Handle() && unit->Handle() == window)
            return unit.get();
    }
    return nullptr;
}

void ProgramWindow::MoveFocusToNextTabStop(bool backwards) {
    const size_t count = tab_order_.size();
    if (count == 0) return;
    HWND focus = GetFocus();
    // With no tab stop focused, Tab goes to the first and Shift+Tab to the last.
    size_t at = backwards ? 0 : count - 1;
    for (size_t i = 0; i < count; ++i) {
        if (units_[static_cast<size_t>(tab_order_[i])]->Owns(focus)) at = i;
    }
    for (size_t step = 1; step <= count; ++step) {
        size_t next = backwards ? (at + count - step % count) % count : (at + step) % count;
        Unit& candidate = *units_[static_cast<size_t>(tab_order_[next])];
        if (IsWindowVisible(candidate.Handle()) && IsWindowEnabled(candidate.Handle())) {
            SetFocus(candidate.Handle());
            return;
        }
    }
}

void OverrideHighContrastReader(HighContrastReader reader) { g_high_contrast_reader = reader; }

bool ProgramWindow::ReadHighContrast() {
    if (g_high_contrast_reader) return g_high_contrast_reader();
    HIGHCONTRASTW setting = {};
    setting.cbSize = sizeof setting;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0) &&
           (setting.dwFlags & HCF_HIGHCONTRASTON);
}

COLORREF ProgramWindow::BackgroundColor() const {
    return high_contrast_ ? GetSysColor(COLOR_WINDOW) : Design().background;
}

AccessibleFacts ProgramWindow::Facts() const {
    AccessibleFacts facts;
    facts.role = ROLE_SYSTEM_CLIENT;
    facts.name = ProductTextToWide(Design().title ? Design().title : "");
    facts.state = STATE_SYSTEM_FOCUSABLE | (GetFocus() == Handle() ? STATE_SYSTEM_FOCUSED : 0);
    return facts;
}

IAccessible* ProgramWindow::AccessibleChild(int index) {
    if (index < 1 || index > AccessibleChildCount()) return nullptr;
    return units_[static_cast<size_t>(reading_order_[static_cast<size_t>(index - 1)])]->Accessible();
}

HWND ProgramWindow::AccessibleChildWindow(int index) const {
    if (index < 1 || index > AccessibleChildCount()) return nullptr;
    return units_[static_cast<size_t>(reading_order_[static_cast<size_t>(index - 1)])]->Handle();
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
        case WM_ACTIVATE:
            // The focus comes back to the unit that had it when the window
            // is active again (after a message box, after another window),
            // as in a dialog.
            if (LOWORD(wparam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                focus_before_deactivation_ = IsChild(Handle(), focus) ? focus : nullptr;
            } else if (focus_before_deactivation_ && IsChild(Handle(), focus_before_deactivation_) &&
                       !HIWORD(wparam)) {
                SetFocus(focus_before_deactivation_);
                return 0;
            }
            break;
        case WM_SETTINGCHANGE:
        case WM_SYSCOLORCHANGE:
            // A high-contrast theme switched on or off, or its colours changed.
            high_contrast_ = ReadHighContrast();
            RedrawWindow(Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
            break;
        case WM_GETOBJECT:
            if (LRESULT answer = accessible_.Answer(*this, wparam, lparam)) return answer;
            break;
        default: break;
    }
    LRESULT result = 0;
    if (HandleDpiMessage(message, wparam, lparam, &result)) return result;
    return BasicWindow::HandleMessage(message, wparam, lparam);
}

}  // namespace velmora::ui
