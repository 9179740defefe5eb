#include "uninstaller/uninstall_sequence.h"

#include "flow/client_shutdown.h"
#include "flow/deployment.h"
#include "flow/uninstall_entry.h"
#include "services/dialogs.h"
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

// Removes what the installer created, in order; a missing item is no error.
void RemoveInstallation() {
    const Text& drive = RecordedDrive();
    DeleteRegistryItem(kCurrentUser, kInstallStateKey);
    RemoveFile(GetSpecialFolder(kDesktopFolder) + kQuoteLinkName);
    RemoveFile(GetSpecialFolder(kProgramsFolder) + kMenuQuoteLink);
    RemoveFile(GetSpecialFolder(kDesktopFolder) + kClientLinkName);
    RemoveFile(GetSpecialFolder(kProgramsFolder) + kMenuClientLink);
    RemoveFile(GetSpecialFolder(kProgramsFolder) + kMenuUninstallLink);
    RemoveFolderTree(GetSpecialFolder(kProgramsFolder) + kMenuFolder);
    RemoveFolderTree(drive + kTradeFolder);
    RemoveFile(drive + kArchiveFile);
    RemoveFolderTree(drive + kQuoteFolder);
    flow::DeleteUninstallEntry();
}

// True when everything the removal list names is gone (the uninstaller's
// own file goes after the end); logs what stayed.
bool NothingRemains() {
    const Text& drive = RecordedDrive();
    const Text desktop = GetSpecialFolder(kDesktopFolder);
    const Text programs = GetSpecialFolder(kProgramsFolder);
    const Text paths[] = {desktop + kQuoteLinkName, desktop + kClientLinkName,
                          programs + kMenuFolder,   drive + kTradeFolder,
                          drive + kArchiveFile,     drive + kQuoteFolder};
    bool none = true;
    for (const Text& path : paths) {
        if (!PathExists(path)) continue;
        deploy::LogAnsi("remained: " + path);
        none = false;
    }
    if (ReadRegistryText(kCurrentUser, kInstallStateValue, Text(kNotInstalled)) != kNotInstalled) {
        deploy::Log("remained: the install-state registry value");
        none = false;
    }
    if (flow::UninstallEntryExists()) {
        deploy::Log("remained: the uninstall entry");
        none = false;
    }
    return none;
}

}  // namespace

UninstallResult RunUninstall(bool silent) {
    RecordedDrive() = ReadRegistryText(kCurrentUser, kInstallStateValue, Text(kNotInstalled));
    if (RecordedDrive() == kNotInstalled) {
        if (!silent)
            ShowMessageBox(kNotInstalledMessage, kNotInstalledFlags, Text(kNotInstalledTitle));
        // An entry left without its installation would offer this file,
        // which is about to go.
        flow::DeleteUninstallEntry();
        StartHidden(SelfDeleteCommand());
        return UninstallResult::kNotInstalled;
    }
    if (!silent &&
        ShowMessageBox(kConfirmMessage, kConfirmFlags, Text(kConfirmTitle)) != kPressedYes)
        return UninstallResult::kDeclined;
    deploy::LogAnsi("recorded drive " + RecordedDrive() + ":");
    // The files of a client that is still ending cannot be deleted, and the
    // tree would stay half removed: wait for those processes to end (not
    // for a fixed time), at most kClientEndWaitMs.
    WaitForProcessesToEnd(flow::StartClientTerminationCommands(), kClientEndWaitMs);
    RemoveInstallation();
    bool complete = NothingRemains();
    StartHidden(SelfDeleteCommand());
    return complete ? UninstallResult::kRemoved : UninstallResult::kSomethingRemained;
}

void ReleaseRecordedDrive() { Text().swap(RecordedDrive()); }

}  // namespace velmora::uninstall
