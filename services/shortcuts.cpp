#include "services/shortcuts.h"

#include "services/com_ids.h"

#include <windows.h>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <objbase.h>
#include <shlobj.h>

#include "services/com_object.h"
#include "services/files.h"
#include "services/shell.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

constexpr char kSeparator[] = "\\";
constexpr char kLinkExtension[] = ".lnk";
constexpr char kScriptShellClass[] = "WshShell";
constexpr char kScriptHostLibrary[] = "wshom.ocx";
constexpr char kIconOfFilesWithoutExtension[] = "SHELL32.dll,4";
constexpr char kFirstIcon[] = ",0";
// The link name is built in a MAX_PATH buffer: a name without "." must
// leave room for ".lnk" and the NUL.
constexpr int kLongestNameWithoutDot = MAX_PATH - 5;

Text ShortcutPathIn(const Text& folder, Text name) {
    if (FindText(name, kSeparator) > 0) name = FileNameWithoutExtension(name);
    if (FindText(name, kLinkExtension, 1, true) < 0) return folder + name + kLinkExtension;
    return folder + name;
}

// Every "\"-separated part of the target but the last, each with its "\".
std::optional<Text> WorkingFolderOf(const Text& target) {
    Array<Text> parts = SplitText(target, kSeparator);
    if (parts.Count() < 2) return std::nullopt;
    Text folder;
    for (int i = 1; i < parts.Count(); ++i) folder += parts.At(i) + kSeparator;
    return folder;
}

Text IconLocationFor(const Text& target, const std::optional<Text>& icon_location) {
    if (icon_location) return *icon_location;
    if (PathExtension(target).empty()) return kIconOfFilesWithoutExtension;
    return target + kFirstIcon;
}

std::wstring Wide(const Text& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    return wide;
}

// The location as given. Some Script Host versions (Wine's) take only the
// "file,index" form and refuse a bare file, which Windows reads as index
// 0; that index is then said explicitly.
bool SetIconLocation(ObjectVariable& shortcut, const Text& location) {
    if (SetProperty(shortcut, "IconLocation", location)) return true;
    return FindText(location, ",") < 0 &&
           SetProperty(shortcut, "IconLocation", location + kFirstIcon);
}

struct LinkFields {
    const Text& target;
    const std::optional<Text>& description;
    const std::optional<Text>& arguments;
    const std::optional<Text>& working_folder;
    std::optional<Text> icon_location = std::nullopt;  // "file" or "file,index"
    int show_command = SW_SHOW;
    WORD hotkey = 0;
};

// "file,index" split at its last comma when an integer follows it; a bare
// file is index 0.
void SplitIconLocation(const Text& location, Text* file, int* index) {
    std::size_t comma = location.rfind(',');
    if (comma != Text::npos && comma + 1 < location.size()) {
        std::size_t digits = comma + 1 + (location[comma + 1] == '-' ? 1 : 0);
        bool number = digits < location.size() &&
                      location.find_first_not_of("0123456789", digits) == Text::npos;
        if (number) {
            *file = location.substr(0, comma);
            *index = std::atoi(location.c_str() + comma + 1);
            return;
        }
    }
    *file = location;
    *index = 0;
}

bool SameAsciiWord(const Text& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

// The Script Host's text form of a hotkey ("Ctrl+Alt+Q", "Shift+F5") as
// the link object's key word; nothing for a text it does not read so.
std::optional<WORD> ParseHotkey(const Text& text) {
    if (text.empty()) return WORD{0};
    BYTE modifiers = 0;
    BYTE key = 0;
    Array<Text> parts = SplitText(text, "+");
    for (int i = 1; i <= parts.Count(); ++i) {
        const Text& part = parts.At(i);
        bool last = i == parts.Count();
        if (!last) {
            if (SameAsciiWord(part, "Ctrl")) modifiers |= HOTKEYF_CONTROL;
            else if (SameAsciiWord(part, "Alt")) modifiers |= HOTKEYF_ALT;
            else if (SameAsciiWord(part, "Shift")) modifiers |= HOTKEYF_SHIFT;
            else if (SameAsciiWord(part, "Ext")) modifiers |= HOTKEYF_EXT;
            else return std::nullopt;
            continue;
        }
        if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
            key = static_cast<BYTE>(std::toupper(static_cast<unsigned char>(part[0])));
        } else if (part.size() >= 2 && (part[0] == 'F' || part[0] == 'f') &&
                   part.find_first_not_of("0123456789", 1) == Text::npos) {
            int number = std::atoi(part.c_str() + 1);
            if (number < 1 || number > 24) return std::nullopt;
            key = static_cast<BYTE>(VK_F1 + number - 1);
        } else {
            return std::nullopt;
        }
    }
    return static_cast<WORD>(MAKEWORD(key, modifiers));
}

// Each field set on the link object must take; the file is written only
// when every one did.
bool SaveShellLink(const Text& file, const LinkFields& fields) {
    Text name = file;
    if (FindText(name, ".") < 0) {
        if (TextLength(name) > kLongestNameWithoutDot) return false;
        name += kLinkExtension;
    }
    win32::ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(com_ids::kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                com_ids::kShellLinkA, link.put_void())))
        return false;
    win32::ComPtr<IPersistFile> persist;
    if (FAILED(link.As(persist, com_ids::kPersistFile))) return false;
    bool set = SUCCEEDED(link->SetPath(fields.target.c_str()));
    set = SUCCEEDED(link->SetShowCmd(fields.show_command)) && set;
    if (fields.description) set = SUCCEEDED(link->SetDescription(fields.description->c_str())) && set;
    if (fields.arguments) set = SUCCEEDED(link->SetArguments(fields.arguments->c_str())) && set;
    if (fields.working_folder)
        set = SUCCEEDED(link->SetWorkingDirectory(fields.working_folder->c_str())) && set;
    if (fields.icon_location) {
        Text icon_file;
        int index = 0;
        SplitIconLocation(*fields.icon_location, &icon_file, &index);
        set = SUCCEEDED(link->SetIconLocation(icon_file.c_str(), index)) && set;
    }
    if (fields.hotkey) set = SUCCEEDED(link->SetHotkey(fields.hotkey)) && set;
    if (!set) return false;
    return SUCCEEDED(persist->Save(Wide(name).c_str(), TRUE));
}

// The desktop shortcut through the Script Host's shell object, as the
// platform's own way; false when any field or the file cannot be written.
bool SaveThroughScriptHost(const Text& path, const Text& target, const Text& working_folder,
                           const Text& icon_location, int window_style, const Text& description,
                           const Text& arguments, const Text& hotkey) {
    ObjectVariable shortcut;
    if (!CreateObject(shortcut, kScriptShellClass, Text(kScriptHostLibrary))) return false;
    shortcut = CallMethod(shortcut, "CreateShortcut", {path});
    if (IsObjectEmpty(shortcut)) return false;
    if (!SetProperty(shortcut, "TargetPath", target)) return false;
    bool set = SetProperty(shortcut, "WorkingDirectory", working_folder);
    set = SetIconLocation(shortcut, icon_location) && set;
    set = SetProperty(shortcut, "WindowStyle", window_style) && set;
    set = SetProperty(shortcut, "Description", description) && set;
    set = SetProperty(shortcut, "Arguments", arguments) && set;
    // Some Script Host versions (Wine's) keep no hotkey: only a given one
    // must take.
    set = (SetProperty(shortcut, "Hotkey", hotkey) || hotkey.empty()) && set;
    if (!set) return false;
    CallMethod(shortcut, "Save");
    if (FAILED(LastObjectCallFailure())) return false;
    shortcut.reset();
    return PathExists(path);
}

// The whole of a file no larger than kLargestShortcutFile.
bool ReadSmallFile(const Text& path, std::vector<std::uint8_t>& bytes) {
    win32::UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 ||
        size.QuadPart > static_cast<LONGLONG>(kLargestShortcutFile))
        return false;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    return ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
           read == bytes.size();
}

}  // namespace

bool CreateDesktopShortcut(Text& name, const Text& target, const std::optional<Text>& arguments,
                           const std::optional<Text>& icon_location,
                           std::optional<int> window_style, const std::optional<Text>& description,
                           const std::optional<Text>& hotkey) {
    return CreateDesktopShortcutIn(GetShellFolder(kDesktopFolder), name, target, arguments,
                                   icon_location, window_style, description, hotkey);
}

bool CreateDesktopShortcutIn(const Text& folder, Text& name, const Text& target,
                             const std::optional<Text>& arguments,
                             const std::optional<Text>& icon_location,
                             std::optional<int> window_style,
                             const std::optional<Text>& description,
                             const std::optional<Text>& hotkey) {
    name = ShortcutPathIn(folder, name);
    // An earlier shortcut goes first, even when the rest fails.
    if (PathExists(name)) RemoveFile(name);
    std::optional<Text> working_folder = WorkingFolderOf(target);
    if (!working_folder) return false;

    const Text icon = IconLocationFor(target, icon_location);
    const int style = window_style.value_or(0);
    const Text comment = description.value_or(Text());
    const Text extra = arguments.value_or(Text());
    const Text keys = hotkey.value_or(Text());
    if (SaveThroughScriptHost(name, target, *working_folder, icon, style, comment, extra, keys))
        return true;
    // The Script Host is blocked, unregistered or refused a field: the
    // shell's link object writes the same shortcut.
    std::optional<WORD> hotkey_word = ParseHotkey(keys);
    if (!hotkey_word) return false;
    const std::optional<Text> given_comment = comment;
    const std::optional<Text> given_extra = extra;
    const std::optional<Text> given_folder = *working_folder;
    LinkFields fields{target, given_comment, given_extra, given_folder, icon, style, *hotkey_word};
    return SaveShellLink(name, fields);
}

bool CreateShellLink(const Text& file, const Text& target, const std::optional<Text>& description,
                     const std::optional<Text>& /*arguments: only the five-argument form*/) {
    const std::optional<Text> none;
    return SaveShellLink(file, {target, description, none, none});
}

bool CreateShellLink(const Text& file, const Text& target, const std::optional<Text>& description,
                     const std::optional<Text>& arguments,
                     const std::optional<Text>& working_folder) {
    return SaveShellLink(file, {target, description, arguments, working_folder});
}

bool PlaceShortcutFile(const Text& made, const Text& place) {
    std::vector<std::uint8_t> bytes;
    if (!ReadSmallFile(made, bytes)) return false;
    const ByteSetView view{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
    return WriteBytesToFile(place, {view});
}

}  // namespace velmora
