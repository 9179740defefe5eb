#include "flow/install_run.h"

#include "flow/client_configuration.h"
#include "flow/client_shutdown.h"
#include "flow/install_location.h"
#include "flow/installer_texts.h"
#include "payload/embedded.h"
#include "payload/zip_unit.h"
#include "services/dialogs.h"
#include "services/file_security.h"
#include "services/files.h"
#include "services/shell.h"
#include "services/shortcuts.h"
#include "ui/frame.h"

namespace velmora::flow {
namespace {

bool g_running = false;

// Marks a run in progress for its whole length, also on early returns.
class RunInProgress {
public:
    RunInProgress() { g_running = true; }
    ~RunInProgress() { g_running = false; }
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;
};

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

// Drive roots let every user create folders: a root that another account
// made, or a link on the way to anything the run writes or removes, could
// turn the run's writes into someone else's tree or the user's profile.
bool MayInstallInto(const Text& root) {
    return TreeIsFreeOfLinks(root) && (!PathExists(root) || IsOwnedByTrustedAccount(root));
}

bool MayRemoveEarlierInstallation() {
    const Text& recorded = RecordedDrive();
    if (recorded == kNotInstalled) return true;
    Text earlier_root = recorded + kInstallRoot;
    return PathIsFreeOfLinks(earlier_root) &&
           (!PathExists(earlier_root) || IsOwnedByTrustedAccount(earlier_root));
}

// The root the run makes is writable by the user, SYSTEM and
// Administrators only.
void EnsureInstallRoot(const Text& root) {
    if (PathExists(root)) return;
    CreatePrivateFolder(root);
    if (!PathExists(root)) CreatePrivateFolder(root);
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

void Tell(ui::InstallerWindow& window, const char* message) {
    ShowMessageBox(message, kMessageFlags, Text(kMessageTitle), window.Handle());
}

ZipUnit& WindowZipUnit() {
    static ZipUnit unit;
    return unit;
}

}  // namespace

void RunInstall(ui::InstallerWindow& window) {
    // A press or a close request reaching the window during the waits of
    // a run must not start a second run inside it.
    if (g_running) return;
    RunInProgress in_progress;

    // One drive for the whole run, read when it starts: the box may change
    // during the wait below, but never between two paths of one installation.
    const Text drive = window.DriveLetter();
    StopRunningClients();
    const Text root = drive + kInstallRoot;
    if (!MayInstallInto(root) || !MayRemoveEarlierInstallation()) {
        Tell(window, kFailedMessage);
        return;
    }
    RemoveEarlierInstallation();
    EnsureInstallRoot(root);
    // Checked again as made (or as someone else made it first), then held
    // so that it cannot be swapped for a link until the run ends.
    HeldPath held_root;
    if (PathExists(root) && !(MayInstallInto(root) && held_root.Hold(root))) {
        Tell(window, kFailedMessage);
        return;
    }
    const ShellFolders folders{GetSpecialFolder(kDesktopFolder), GetSpecialFolder(kProgramsFolder)};
    DeleteOldShortcuts(folders);

    // The archive copy stays held from its writing to the end of the
    // extraction, which opens it again by name.
    const Text archive = drive + kArchiveFile;
    HeldPath archive_copy;
    bool written = archive_copy.WriteAndHold(archive, {PayloadArchive()});
    int extracted = WindowZipUnit().ExtractArchive(archive, root);
    archive_copy.Release();
    if (!written || extracted != 1) {
        Tell(window, kFailedMessage);
        return;
    }

    CreateShortcuts(drive, folders);
    RecordInstallDrive(drive);
    WriteBytesToFile(drive + kUninstallerFile, {UninstallerImage()});
    UpdateClientConfiguration(drive);
    Tell(window, kSucceededMessage);
    frame::EndProgram(0);
}

bool InstallRunInProgress() { return g_running; }

}  // namespace velmora::flow
