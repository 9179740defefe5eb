#include "services/shell.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <utility>
#include <vector>

#include "services/external_functions.h"

namespace velmora {
namespace {

constexpr char kBackslash = '\\';
// The shell writes at most MAX_PATH bytes with its NUL; one more byte
// leaves room for the appended "\" even for a path of MAX_PATH - 1 bytes.
constexpr std::size_t kFolderBufferSize = MAX_PATH + 1;

// A handful of folders at most, set by tests: a list, not a tree (which
// would bring the library's balancing code into both programs).
using FolderOverrides = std::vector<std::pair<int, Text>>;

FolderOverrides& Overrides() {
    static FolderOverrides overrides;
    return overrides;
}

Text* OverrideOf(int folder_id) {
    for (auto& entry : Overrides()) {
        if (entry.first == folder_id) return &entry.second;
    }
    return nullptr;
}

Text WithTrailingBackslash(Text path) {
    if (!path.empty() && path.back() != kBackslash) path += kBackslash;
    return path;
}

// Size-then-fill for the three directory functions: a result of at least
// the buffer size is the size needed.
template <typename Fetch>
Text FetchDirectory(Fetch fetch) {
    std::vector<char> buffer(kFolderBufferSize);
    for (;;) {
        UINT length = fetch(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return Text();
        if (length < buffer.size()) return Text(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

Text ShellFolder(int csidl) {
    std::vector<char> buffer(kFolderBufferSize);
    if (!ExternalSHGetSpecialFolderPath(buffer.data(), csidl)) return Text();
    return Text(buffer.data());
}

Text AskSystem(int folder_id) {
    switch (folder_id) {
        case kDocumentsFolder:
            return ShellFolder(CSIDL_PERSONAL);
        case kFavouritesFolder:
            return ShellFolder(CSIDL_FAVORITES);
        case kDesktopFolder:
            return ShellFolder(CSIDL_DESKTOPDIRECTORY);
        case kFontsFolder:
            return ShellFolder(CSIDL_FONTS);
        case kStartMenuFolder:
            return ShellFolder(CSIDL_STARTMENU);
        case kProgramsFolder:
            return ShellFolder(CSIDL_PROGRAMS);
        case kStartupFolder:
            return ShellFolder(CSIDL_STARTUP);
        case kAppDataFolder:
            return ShellFolder(CSIDL_APPDATA);
        case kInternetCacheFolder:
            return ShellFolder(CSIDL_INTERNET_CACHE);
        case kWindowsFolder:
            return FetchDirectory(ExternalGetWindowsDirectory);
        case kSystemFolder:
            return FetchDirectory(ExternalGetSystemDirectory);
        case kTempFolder:
            return FetchDirectory([](char* buffer, UINT size) {
                return static_cast<UINT>(ExternalGetTempPath(size, buffer));
            });
        default:
            return Text();
    }
}

Text FolderById(int folder_id) {
    if (const Text* overridden = OverrideOf(folder_id)) return WithTrailingBackslash(*overridden);
    return WithTrailingBackslash(AskSystem(folder_id));
}

bool DrivePasses(UINT type, int filter) {
    switch (filter) {
        case kFixedDrives:
            return type == DRIVE_FIXED;
        case kCdRomDrives:
            return type == DRIVE_CDROM;
        case kRemovableDrives:
            return type == DRIVE_REMOVABLE;
        case kNetworkDrives:
            return type == DRIVE_REMOTE;
        default:
            return type >= DRIVE_REMOVABLE && type <= DRIVE_CDROM;
    }
}

}  // namespace

void OverrideSpecialFolder(int folder_id, const Text& path) {
    if (Text* overridden = OverrideOf(folder_id))
        *overridden = path;
    else
        Overrides().emplace_back(folder_id, path);
}
void ClearSpecialFolderOverrides() { Overrides().clear(); }

Text GetSpecialFolder(int folder_id) {
    if (folder_id < kDocumentsFolder || folder_id > kTempFolder) return Text();
    return FolderById(folder_id);
}

Text GetShellFolder(int folder_id) {
    if (folder_id == 0) folder_id = kDesktopFolder;
    if (folder_id < kDocumentsFolder || folder_id > kInternetCacheFolder) return Text();
    return FolderById(folder_id);
}

bool DriveIsOfKind(char letter, std::optional<int> filter) {
    // Asked with the root's "\": without it the type is that of the drive's
    // current folder, which a relative form makes uncertain.
    const char root[] = {letter, ':', '\\', '\0'};
    return DrivePasses(GetDriveTypeA(root), filter.value_or(kAnyDrive));
}

Array<Text> ListDrives(std::optional<int> filter) {
    Array<Text> drives;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (DriveIsOfKind(letter, filter)) drives.Append(Text{letter, ':'});
    }
    return drives;
}

Text FileNameWithoutExtension(const Text& path) {
    Text whole = path.substr(0, static_cast<std::size_t>(TextLength(path)));
    const char* name = ExternalPathFindFileName(whole.c_str());
    const char* extension = ExternalPathFindExtension(whole.c_str());
    std::size_t name_length = std::strlen(name);
    std::size_t extension_length = std::strlen(extension);
    if (extension_length > name_length) extension_length = 0;  // extension outside the name
    return Text(name, name_length - extension_length);
}

Text PathExtension(const Text& path) {
    Text whole = path.substr(0, static_cast<std::size_t>(TextLength(path)));
    return Text(ExternalPathFindExtension(whole.c_str()));
}

Text SystemProgramToken(const char* file_name) {
    Text path = GetSpecialFolder(kSystemFolder) + file_name;
    if (FindText(path, " ") < 0) return path;
    return "\"" + path + "\"";
}

}  // namespace velmora
