#include "uninstaller/uninstall_sequence.h"

#include "flow/client_shutdown.h"
#include "services/dialogs.h"
#include "services/file_security.h"
#include "services/files.h"
#include "services/process.h"
#include "services/registry.h"
#include "services/shell.h"
#include "services/text.h"
#include "ui/frame.h"
#include "uninstaller/uninstaller_texts.h"

namespace velmora::uninstall {
namespace {

Text& RecordedDrive() {
    static Text recorded;
    return recorded;
}

void StartHidden(const Text& command_line) { RunCommandLine(command_line, false, kWindowHidden); }

Text SelfDeleteCommand() {
    Text command = kSelfDeleteStart;
    for (int attempt = 1; attempt < kSelfDeleteAttempts; ++attempt)
        command += Text(kSelfDeleteAttempt) + kSelfDeletePause;
    return command + kSelfDeleteAttempt;
}

// A shell folder that cannot be found gives the empty text; its items are
// then not removed (a bare name would be one in the current folder).
void RemoveFileIn(const Text& folder, const char* name) {
    if (!folder.empty()) RemoveFile(folder + name);
}

void RemoveFolderTreeIn(const Text& folder, const char* name) {
    if (!folder.empty()) RemoveFolderTree(folder + name);
}

// A file on the install drive is removed only where no link leads to it:
// through a linked install root it would be someone else's file.
void RemoveFileNotThroughLinks(const Text& path) {
    if (PathIsFreeOfLinks(path)) RemoveFile(path);
}

// Removes what the installer created, in order; a missing item is no error.
void RemoveInstallation() {
    const Text& drive = RecordedDrive();
    DeleteRegistryItem(kCurrentUser, kInstallStateKey);
    RemoveFileIn(GetSpecialFolder(kDesktopFolder), kQuoteLinkName);
    RemoveFileIn(GetSpecialFolder(kProgramsFolder), kMenuQuoteLink);
    RemoveFileIn(GetSpecialFolder(kDesktopFolder), kClientLinkName);
    RemoveFileIn(GetSpecialFolder(kProgramsFolder), kMenuClientLink);
    RemoveFileIn(GetSpecialFolder(kProgramsFolder), kMenuUninstallLink);
    RemoveFolderTreeIn(GetSpecialFolder(kProgramsFolder), kMenuFolder);
    RemoveFolderTree(drive + kTradeFolder);
    RemoveFileNotThroughLinks(drive + kArchiveFile);
    RemoveFolderTree(drive + kQuoteFolder);
}

}  // namespace

void RunUninstall() {
    RecordedDrive() = ReadRegistryText(kCurrentUser, kInstallStateValue, Text(kNotInstalled));
    if (RecordedDrive() == kNotInstalled) {
        ShowMessageBox(kNotInstalledMessage, kNotInstalledFlags, Text(kNotInstalledTitle));
        StartHidden(SelfDeleteCommand());
        frame::EndProgram(0);
    }
    if (ShowMessageBox(kConfirmMessage, kConfirmFlags, Text(kConfirmTitle)) != kPressedYes)
        frame::EndProgram(0);
    // The files of a client that is still ending cannot be deleted, and the
    // tree would stay half removed: wait for those processes to end (not
    // for a fixed time), at most kClientEndWaitMs.
    WaitForProcessesToEnd(flow::StartClientTerminationCommands(), kClientEndWaitMs);
    RemoveInstallation();
    StartHidden(SelfDeleteCommand());
    frame::EndProgram(0);
}

void ReleaseRecordedDrive() { Text().swap(RecordedDrive()); }

}  // namespace velmora::uninstall
