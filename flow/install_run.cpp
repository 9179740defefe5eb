#include "flow/install_run.h"

#include <windows.h>

#include "flow/client_configuration.h"
#include "flow/client_shutdown.h"
#include "flow/install_location.h"
#include "flow/installer_texts.h"
#include "flow/uninstall_entry.h"
#include "payload/embedded.h"
#include "payload/zip_unit.h"
#include "services/dialogs.h"
#include "services/files.h"
#include "services/registry.h"
#include "services/shell.h"
#include "services/shortcuts.h"
#include "ui/frame.h"

namespace velmora::flow {
namespace {

bool g_running = false;

// Marks a run in progress for its whole length, also on early returns;
// nested (the window's run around the run itself), the outer one decides.
class RunInProgress {
public:
    RunInProgress() : previous_(g_running) { g_running = true; }
    ~RunInProgress() { g_running = previous_; }
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;

private:
    bool previous_;
};

// Reports a step with the thread's last error when it failed; returns
// whether it worked.
bool Reported(const char* step, bool succeeded) {
    ReportStep(step, succeeded, succeeded ? 0 : GetLastError());
    return succeeded;
}

// The shell folders of this run; an empty text means the folder could not
// be found, and nothing is then written or deleted for it.
struct ShellFolders {
    Text desktop;
    Text programs;
};

void RemoveIfFolderKnown(const Text& folder, const char* name) {
    if (!folder.empty()) RemoveFile(folder + name);
}

// An earlier installation is removed wherever it was recorded, so that a
// run on a new drive leaves no tree that no uninstaller knows.
void RemoveEarlierInstallation() {
    const Text& recorded = RecordedDrive();
    if (recorded == kNotInstalled) return;
    Text earlier_root = recorded + kInstallRoot;
    if (PathExists(earlier_root)) RemoveFolderTree(earlier_root);
}

bool EnsureInstallRoot(const Text& root) {
    if (PathExists(root)) return true;
    MakeFolder(root);
    if (!PathExists(root)) MakeFolder(root);
    return PathExists(root);
}

void DeleteOldShortcuts(const ShellFolders& folders) {
    RemoveIfFolderKnown(folders.desktop, kQuoteLinkName);
    RemoveIfFolderKnown(folders.programs, kMenuQuoteLink);
    RemoveIfFolderKnown(folders.desktop, kClientLinkName);
    RemoveIfFolderKnown(folders.programs, kMenuClientLink);
    RemoveIfFolderKnown(folders.programs, kMenuFolder);  // files only: a folder stays
}

void CreateShortcuts(const Text& drive, const ShellFolders& folders) {
    if (!folders.desktop.empty()) {
        Text quote_name = kQuoteLinkName;
        CreateDesktopShortcut(quote_name, drive + kQuoteClient, std::nullopt, drive + kQuoteIcon,
                              std::nullopt, Text(kQuoteDescription), std::nullopt);
        Text client_name = kClientLinkName;
        CreateDesktopShortcut(client_name, drive + kClientUpdater, std::nullopt,
                              drive + kQuoteIcon, std::nullopt, Text(kClientDescription),
                              std::nullopt);
    }
    if (folders.programs.empty()) return;
    MakeFolder(folders.programs + kMenuFolder);
    CreateShellLink(folders.programs + kMenuQuoteLink, drive + kQuoteClient,
                    Text(kQuoteDescription), std::nullopt, drive + kQuoteFolder);
    CreateShellLink(folders.programs + kMenuClientLink, drive + kClientUpdater,
                    Text(kClientDescription), std::nullopt, drive + kClientUpdaterFolder);
    CreateShellLink(folders.programs + kMenuUninstallLink, drive + kUninstallerFile,
                    Text(kUninstallDescription), std::nullopt, drive + kInstallRoot);
}

bool ShortcutsExist(const ShellFolders& folders) {
    return !folders.desktop.empty() && !folders.programs.empty() &&
           PathExists(folders.desktop + kQuoteLinkName) &&
           PathExists(folders.desktop + kClientLinkName) &&
           PathExists(folders.programs + kMenuQuoteLink) &&
           PathExists(folders.programs + kMenuClientLink) &&
           PathExists(folders.programs + kMenuUninstallLink);
}

// The install-state value read back: the uninstaller finds the drive there.
bool DriveRecorded(const Text& drive) {
    return ReadRegistryText(kCurrentUser, kInstallStateValue, Text()) == drive;
}

void Tell(ui::InstallerWindow& window, const char* message) {
    ShowMessageBox(message, kMessageFlags, Text(kMessageTitle), window.Handle());
}

ZipUnit& WindowZipUnit() {
    static ZipUnit unit;
    return unit;
}

}  // namespace

InstallOutcome PerformInstall(const Text& drive) {
    RunInProgress in_progress;
    StopRunningClients();  // ends what it can: nothing to examine
    ReportStep("stop running clients", true);
    const Text root = drive + kInstallRoot;
    // The entry names the uninstaller of the tree about to be replaced: it
    // is written again only when this run succeeds.
    ReportStep("delete uninstall entry", DeleteUninstallEntry());  // registry: no last error
    RemoveEarlierInstallation();
    // Without the install root nothing below can be written.
    if (!Reported("make install folder", EnsureInstallRoot(root)))
        return InstallOutcome::kDriveNotUsable;
    const ShellFolders folders{GetSpecialFolder(kDesktopFolder), GetSpecialFolder(kProgramsFolder)};
    DeleteOldShortcuts(folders);

    const Text archive = drive + kArchiveFile;
    bool written = Reported("write archive", WriteBytesToFile(archive, {PayloadArchive()}));
    int extracted = WindowZipUnit().ExtractArchive(archive, root);
    Reported("unpack archive", extracted == 1);
    if (!written) return InstallOutcome::kFilesNotWritten;
    if (extracted != 1) return InstallOutcome::kArchiveNotUnpacked;

    CreateShortcuts(drive, folders);
    ReportStep("create shortcuts", ShortcutsExist(folders));  // a missing one is no failure
    RecordInstallDrive(drive);
    bool recorded = DriveRecorded(drive);
    ReportStep("record install drive", recorded);
    bool deployed = Reported("write uninstaller",
                             WriteBytesToFile(drive + kUninstallerFile, {UninstallerImage()}));
    UpdateClientConfiguration(drive);
    // Without the record or the uninstaller the client cannot be removed:
    // no entry that offers to, and no success.
    if (!recorded || !deployed) return InstallOutcome::kFilesNotWritten;
    bool listed = WriteUninstallEntry(drive);
    ReportStep("write uninstall entry", listed);
    return listed ? InstallOutcome::kSucceeded : InstallOutcome::kFilesNotWritten;
}

void RunInstall(ui::InstallerWindow& window) {
    // A press or a close request reaching the window during the waits of
    // a run must not start a second run inside it.
    if (g_running) return;
    RunInProgress in_progress;

    // One drive for the whole run, read when it starts: the box may change
    // during the wait below, but never between two paths of one installation.
    if (PerformInstall(window.DriveLetter()) != InstallOutcome::kSucceeded) {
        Tell(window, kFailedMessage);
        return;
    }
    Tell(window, kSucceededMessage);
    frame::EndProgram(0);
}

bool InstallRunInProgress() { return g_running; }

}  // namespace velmora::flow
