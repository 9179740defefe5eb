#include "ui/drive_box.h"

#include <cctype>

#include "services/product_text.h"
#include "ui/window.h"

namespace velmora::ui {
namespace {

// " （硬盘）" (hard disk): a leading ASCII space and full-width brackets.
constexpr char kFixedDriveSuffix[] = " （硬盘）";

}  // namespace

char CurrentDriveLetter() {
    char folder[MAX_PATH + 1] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    return static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0])));
}

bool DriveBox::Create(HWND parent) {
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_VSCROLL | CBS_DROPDOWNLIST |
                  CBS_AUTOHSCROLL | (design_.tab_stop ? WS_TABSTOP : 0);
    Box place = Place();
    handle_ = CreateWindowExW(0, L"COMBOBOX", L"", style, place.left, place.top, place.Width(),
                              place.Height(), parent, nullptr, Instance(), nullptr);
    if (!handle_) return false;
    // The box answers a screen reader itself (its name is the label before
    // it, which the system cannot tell); everything else is the system's.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    system_procedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProc)));
    ApplyFont();
    background_.reset(CreateSolidBrush(design_.back_color));
    Fill();
    return true;
}

// The height of a drop-down list is that of its open list.
Box DriveBox::Place() const {
    int height = design_.height > 80 ? design_.height : 80;
    return Scale().Rect(design_.left, design_.top, design_.width, height);
}

LRESULT CALLBACK DriveBox::BoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* box = reinterpret_cast<DriveBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_GETOBJECT) {
        if (LRESULT answer = box->accessible_.Answer(*box, wparam, lparam, true)) return answer;
    }
    return CallWindowProcW(box->system_procedure_, window, message, wparam, lparam);
}

AccessibleFacts DriveBox::Facts() const {
    AccessibleFacts facts;
    facts.role = ROLE_SYSTEM_COMBOBOX;
    if (design_.accessible_name) facts.name = ProductTextToWide(design_.accessible_name);
    facts.value = SelectedText();
    facts.state = STATE_SYSTEM_FOCUSABLE |
                  (GetFocus() == handle_ ? STATE_SYSTEM_FOCUSED : 0) |
                  (SendMessageW(handle_, CB_GETDROPPEDSTATE, 0, 0) ? STATE_SYSTEM_EXPANDED
                                                                   : STATE_SYSTEM_COLLAPSED);
    return facts;
}

std::wstring DriveBox::SelectedText() const {
    LRESULT selected = SendMessageW(handle_, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) return {};
    LRESULT length = SendMessageW(handle_, CB_GETLBTEXTLEN, selected, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(handle_, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

// With a high-contrast theme the box keeps the system's colours.
HBRUSH DriveBox::ControlColors(HDC dc) {
    if (owner_.HighContrast()) return nullptr;
    SetTextColor(dc, design_.text_color);
    SetBkColor(dc, design_.back_color);
    return static_cast<HBRUSH>(background_.get());
}

void DriveBox::OnCommand(int notification) {
    if (notification != CBN_SELCHANGE) return;
    LRESULT selected = SendMessageW(handle_, CB_GETCURSEL, 0, 0);
    stored_.reset();
    if (selected != CB_ERR)
        stored_ = static_cast<char>(SendMessageW(handle_, CB_GETITEMDATA, selected, 0));
}

std::string DriveBox::Letter() const {
    return std::string(1, stored_ ? *stored_ : CurrentDriveLetter());
}

void DriveBox::SetLetter(const std::string& text) {
    char wanted = text.empty() ? CurrentDriveLetter()
                               : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    Select(FindEntry(wanted));
}

// Lists the fixed drives and selects the stored letter or, with none,
// the drive the program runs from.
void DriveBox::Fill() {
    SendMessageW(handle_, CB_RESETCONTENT, 0, 0);
    char roots[260] = {};
    DWORD length = GetLogicalDriveStringsA(sizeof roots, roots);
    if (length == 0 || length > sizeof roots) length = 0;
    char wanted = stored_ ? *stored_ : CurrentDriveLetter();
    int remembered = -1;
    for (const char* root = roots; root < roots + length && *root; root += lstrlenA(root) + 1) {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
        char root_path[4] = {letter, ':', '\\', '\0'};
        if (GetDriveTypeA(root_path) != DRIVE_FIXED) continue;
        std::wstring text = ProductTextToWide(std::string(1, letter) + ":" + kFixedDriveSuffix);
        // The volume label is the system's own text: read wide, as it is.
        wchar_t wide_root[4] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        wchar_t label[MAX_PATH + 1] = {};
        if (GetVolumeInformationW(wide_root, label, MAX_PATH, nullptr, nullptr, nullptr,
                                  nullptr, 0) &&
            label[0])
            text += std::wstring(L" ") + label;
        LRESULT entry = SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (entry < 0) continue;
        SendMessageW(handle_, CB_SETITEMDATA, entry, static_cast<LPARAM>(letter));
        if (letter == wanted) remembered = static_cast<int>(entry);
    }
    Select(remembered);
}

int DriveBox::FindEntry(char letter) const {
    LRESULT count = SendMessageW(handle_, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (static_cast<char>(SendMessageW(handle_, CB_GETITEMDATA, i, 0)) == letter)
            return static_cast<int>(i);
    }
    return -1;
}

void DriveBox::Select(int entry) {
    SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    stored_.reset();
    if (entry >= 0) stored_ = static_cast<char>(SendMessageW(handle_, CB_GETITEMDATA, entry, 0));
}

}  // namespace velmora::ui
