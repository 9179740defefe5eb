#include "ui/drive_box.h"

#include <cctype>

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
    handle_ = CreateWindowExA(0, "COMBOBOX", "", style, place.left, place.top, place.Width(),
                              place.Height(), parent, nullptr, Instance(), nullptr);
    if (!handle_) return false;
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

HBRUSH DriveBox::ControlColors(HDC dc) {
    SetTextColor(dc, design_.text_color);
    SetBkColor(dc, design_.back_color);
    return static_cast<HBRUSH>(background_.get());
}

void DriveBox::OnCommand(int notification) {
    if (notification != CBN_SELCHANGE) return;
    LRESULT selected = SendMessageA(handle_, CB_GETCURSEL, 0, 0);
    stored_.reset();
    if (selected != CB_ERR)
        stored_ = static_cast<char>(SendMessageA(handle_, CB_GETITEMDATA, selected, 0));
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
    SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
    char roots[260] = {};
    DWORD length = GetLogicalDriveStringsA(sizeof roots, roots);
    if (length == 0 || length > sizeof roots) length = 0;
    char wanted = stored_ ? *stored_ : CurrentDriveLetter();
    int remembered = -1;
    for (const char* root = roots; root < roots + length && *root; root += lstrlenA(root) + 1) {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
        char root_path[4] = {letter, ':', '\\', '\0'};
        if (GetDriveTypeA(root_path) != DRIVE_FIXED) continue;
        std::string text = std::string(1, letter) + ":" + kFixedDriveSuffix;
        char label[MAX_PATH + 1] = {};
        if (GetVolumeInformationA(root_path, label, MAX_PATH, nullptr, nullptr, nullptr,
                                  nullptr, 0) &&
            label[0])
            text += std::string(" ") + label;
        LRESULT entry = SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (entry < 0) continue;
        SendMessageA(handle_, CB_SETITEMDATA, entry, static_cast<LPARAM>(letter));
        if (letter == wanted) remembered = static_cast<int>(entry);
    }
    Select(remembered);
}

int DriveBox::FindEntry(char letter) const {
    LRESULT count = SendMessageA(handle_, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (static_cast<char>(SendMessageA(handle_, CB_GETITEMDATA, i, 0)) == letter)
            return static_cast<int>(i);
    }
    return -1;
}

void DriveBox::Select(int entry) {
    SendMessageA(handle_, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    stored_.reset();
    if (entry >= 0) stored_ = static_cast<char>(SendMessageA(handle_, CB_GETITEMDATA, entry, 0));
}

}  // namespace velmora::ui
