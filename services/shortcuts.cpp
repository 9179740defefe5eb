#include "services/shortcuts.h"

#include "services/com_ids.h"

#include <windows.h>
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

Text DesktopShortcutPath(Text name) {
    if (FindText(name, kSeparator) > 0) name = FileNameWithoutExtension(name);
    Text desktop = GetShellFolder(kDesktopFolder);
    if (FindText(name, kLinkExtension, 1, true) < 0) return desktop + name + kLinkExtension;
    return desktop + name;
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
void SetIconLocation(ObjectVariable& shortcut, const Text& location) {
    if (SetProperty(shortcut, "IconLocation", location)) return;
    if (FindText(location, ",") < 0) SetProperty(shortcut, "IconLocation", location + kFirstIcon);
}

struct LinkFields {
    const Text& target;
    const std::optional<Text>& description;
    const std::optional<Text>& arguments;
    const std::optional<Text>& working_folder;
};

bool SaveShellLink(const Text& file, const LinkFields& fields) {
    Text name = file;
    if (FindText(name, ".") < 0) {
        if (TextLength(name) > kLongestNameWithoutDot) return false;
        name += kLinkExtension;
    }
    win32::ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(com_ids::kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, com_ids::kShellLinkA,
                                link.put_void())))
        return false;
    win32::ComPtr<IPersistFile> persist;
    if (FAILED(link.As(persist, com_ids::kPersistFile))) return false;
    link->SetPath(fields.target.c_str());
    link->SetShowCmd(SW_SHOW);
    if (fields.description) link->SetDescription(fields.description->c_str());
    if (fields.arguments) link->SetArguments(fields.arguments->c_str());
    if (fields.working_folder) link->SetWorkingDirectory(fields.working_folder->c_str());
    return SUCCEEDED(persist->Save(Wide(name).c_str(), TRUE));
}

}  // namespace

bool CreateDesktopShortcut(Text& name, const Text& target, const std::optional<Text>& arguments,
                           const std::optional<Text>& icon_location,
                           std::optional<int> window_style, const std::optional<Text>& description,
                           const std::optional<Text>& hotkey) {
    name = DesktopShortcutPath(name);
    // An earlier shortcut goes first, even when the rest fails.
    if (PathExists(name)) RemoveFile(name);
    std::optional<Text> working_folder = WorkingFolderOf(target);
    if (!working_folder) return false;

    ObjectVariable shortcut;
    if (!CreateObject(shortcut, kScriptShellClass, Text(kScriptHostLibrary))) return false;
    shortcut = CallMethod(shortcut, "CreateShortcut", {name});
    if (IsObjectEmpty(shortcut)) return false;
    if (!SetProperty(shortcut, "TargetPath", target)) return false;
    // From here on a failure leaves an incomplete or no shortcut, but the
    // result stays true.
    SetProperty(shortcut, "WorkingDirectory", *working_folder);
    SetIconLocation(shortcut, IconLocationFor(target, icon_location));
    SetProperty(shortcut, "WindowStyle", window_style.value_or(0));
    SetProperty(shortcut, "Description", description.value_or(Text()));
    SetProperty(shortcut, "Arguments", arguments.value_or(Text()));
    SetProperty(shortcut, "Hotkey", hotkey.value_or(Text()));
    shortcut = CallMethod(shortcut, "Save");
    return true;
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

}  // namespace velmora
