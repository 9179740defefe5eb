// The entry that lists the client in Apps & features and in the Control
// Panel's programs list, for the current user only. The installer writes
// it as the last step of a successful run; the uninstaller deletes it with
// the rest of the installation.
#pragma once

#include "services/text.h"

namespace velmora::flow {

// Under HKEY_CURRENT_USER.
constexpr char kUninstallEntryKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora商城";

// Writes every value of the entry for the installation on `drive_letter`,
// the size taken from the installed tree. When a value cannot be written
// the entry is deleted again and the result is false: no half entry.
bool WriteUninstallEntry(const Text& drive_letter);

// True when the entry is gone (or was never there).
bool DeleteUninstallEntry();

bool UninstallEntryExists();

// The DisplayVersion of the entry an earlier run wrote; empty without one.
Text InstalledVersion();

// What installing this build over `installed` is: "upgrade", "downgrade"
// or "reinstall" (the same version), compared number by number.
const char* VersionChange(const Text& installed);

}  // namespace velmora::flow
