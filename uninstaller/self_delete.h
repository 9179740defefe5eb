// Deleting the uninstaller's own file once the uninstaller has ended.
#pragma once

#include "services/text.h"

namespace velmora::uninstall {

// The command that deletes "qarnUninstall.exe" in its current folder,
// trying again about a second apart while the file is still there; every
// program it runs but the interpreter's own "del" is named by its full
// path in the system folder.
Text SelfDeleteCommand();

// Starts the hidden command that deletes "qarnUninstall.exe" in the
// current folder once this program has ended. When no command interpreter
// can be started, or it runs no commands (forbidden by policy), and this
// program runs as that file, a helper started from a copy in the
// temporary folder deletes it instead; failing that, the file stays.
// Never shows anything.
void DeleteOwnFileAfterEnd();

// True when this process was started as that helper; it then waits for
// the uninstaller's end, deletes its file and returns.
bool RunDeletionHelperIfAsked();

}  // namespace velmora::uninstall
