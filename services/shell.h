// Shell services: special folders by id, drives by type, and the file-name
// routines the shortcut service uses.
#pragma once

#include <optional>

#include "services/text.h"

namespace velmora {

// Special folder ids of GetSpecialFolder and GetShellFolder.
enum SpecialFolderId : int {
    kDocumentsFolder = 1,
    kFavouritesFolder = 2,
    kDesktopFolder = 3,
    kFontsFolder = 4,
    kStartMenuFolder = 5,
    kProgramsFolder = 6,
    kStartupFolder = 7,
    kAppDataFolder = 8,
    kWindowsFolder = 9,
    kSystemFolder = 10,
    kTempFolder = 11,
    kInternetCacheFolder = 12,  // GetShellFolder only
};

// The folder's path ending in "\", or "" for an id outside 1-11 or a
// folder that cannot be determined.
Text GetSpecialFolder(int folder_id);

// The full path of a program in the system folder, as one command-line
// token (quoted when it holds a space). cmd searches its current folder
// before the path for a program named bare, so command lines name every
// system program this way.
Text SystemProgramToken(const char* file_name);

// As GetSpecialFolder, where id 0 counts as the desktop and 12 is the
// Internet cache folder.
Text GetShellFolder(int folder_id);

// Drive type filter of ListDrives.
enum DriveFilter : int {
    kAnyDrive = 0,  // removable, fixed, remote and CD-ROM
    kFixedDrives = 1,
    kCdRomDrives = 2,
    kRemovableDrives = 3,
    kNetworkDrives = 4,
};

// "A:" to "Z:" (no "\") whose drive type passes the filter, in letter
// order; an omitted filter or one outside 0-4 counts as 0.
Array<Text> ListDrives(std::optional<int> filter = std::nullopt);

// Whether drive LETTER ('A' to 'Z') would be listed by ListDrives(filter):
// one question to the system instead of 26.
bool DriveIsOfKind(char letter, std::optional<int> filter);

// The last path component without its extension, and the extension (with
// its ".") of the last component, or "" when it has none.
Text FileNameWithoutExtension(const Text& path);
Text PathExtension(const Text& path);

// Test seam: GetSpecialFolder and GetShellFolder give `path` (with "\"
// appended when missing) for `folder_id` instead of asking the system.
void OverrideSpecialFolder(int folder_id, const Text& path);
void ClearSpecialFolderOverrides();

}  // namespace velmora
