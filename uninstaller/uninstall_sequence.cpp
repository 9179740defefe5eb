#include "uninstaller/uninstall_sequence.h"

#include "flow/client_shutdown.h"
#include "flow/deployment.h"
#include "flow/uninstall_entry.h"
#include "services/dialogs.h"
#include "services/file_moves.h"
#include "services/file_security.h"
#include "services/files.h"
#include "services/process.h"
#include "services/registry.h"
#include "services/shell.h"
#include "services/text.h"
#include "ui/frame.h"
#include "uninstaller/self_delete.h"
#include "uninstaller/uninstaller_texts.h"

namespace velmora::uninstall {
namespace {

Text& RecordedDrive() {
    static Text recorded;
    return recorded;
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
    // What install runs cut short or could not clean up left beside the
    // install root: all of it is the installer's own, read-only files too.
    const Text staging = drive + kStagingFolder;
    if (KindOfPath(staging) == PathKind::kFolder) ClearReadOnlyInTree(staging);
    RemoveFolderTree(staging);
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
                          drive + kArchiveFile,     drive + kQuoteFolder,
                          drive + kStagingFolder};
    const bool looked_for[] = {!desktop.empty(), !desktop.empty(), !programs.empty(),
                               true,             true,             true,
                               true};
    bool none = true;
    for (std::size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
        const Text& path = paths[i];
        if (!looked_for[i] || !PathExists(path)) continue;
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
        DeleteOwnFileAfterEnd();
        return UninstallResult::kNotInstalled;
    }
    if (!silent &&
        ShowMessageBox(kConfirmMessage, kConfirmFlags, Text(kConfirmTitle)) != kPressedYes)
        return UninstallResult::kDeclined;
    deploy::LogAnsi("recorded drive " + RecordedDrive() + ":");
    // The files of a client that is still ending cannot be deleted, and the
    // tree would stay half removed: wait for those processes to end (not
    // for a fixed time), at most kClientEndWaitMs.
    std::vector<flow::StoppingClient> clients =
        flow::StartStoppingClients({RecordedDrive() + kInstallRoot});
    flow::WaitForClientsToEnd(clients, flow::kClientEndWaitMs, false);
    RemoveInstallation();
    bool complete = NothingRemains();
    DeleteOwnFileAfterEnd();
    return complete ? UninstallResult::kRemoved : UninstallResult::kSomethingRemained;
}

void ReleaseRecordedDrive() { Text().swap(RecordedDrive()); }

}  // namespace velmora::uninstall
