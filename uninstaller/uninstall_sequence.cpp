#include "uninstaller/uninstall_sequence.h"

#include "flow/client_shutdown.h"
#include "services/dialogs.h"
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
    // What an install run cut short left beside the install root.
    RemoveFolderTree(drive + kStagingFolder);
}

}  // namespace

void RunUninstall() {
    if (RunDeletionHelperIfAsked()) frame::EndProgram(0);
    RecordedDrive() = ReadRegistryText(kCurrentUser, kInstallStateValue, Text(kNotInstalled));
    if (RecordedDrive() == kNotInstalled) {
        ShowMessageBox(kNotInstalledMessage, kNotInstalledFlags, Text(kNotInstalledTitle));
        DeleteOwnFileAfterEnd();
        frame::EndProgram(0);
    }
    if (ShowMessageBox(kConfirmMessage, kConfirmFlags, Text(kConfirmTitle)) != kPressedYes)
        frame::EndProgram(0);
    // The files of a client that is still ending cannot be deleted, and the
    // tree would stay half removed: wait for those processes to end (not
    // for a fixed time), at most kClientEndWaitMs.
    std::vector<flow::StoppingClient> clients =
        flow::StartStoppingClients({RecordedDrive() + kInstallRoot});
    flow::WaitForClientsToEnd(clients, flow::kClientEndWaitMs, false);
    RemoveInstallation();
    DeleteOwnFileAfterEnd();
    frame::EndProgram(0);
}

void ReleaseRecordedDrive() { Text().swap(RecordedDrive()); }

}  // namespace velmora::uninstall
