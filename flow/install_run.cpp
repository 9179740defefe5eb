#include "flow/install_run.h"

#include <vector>

#include "flow/client_configuration.h"
#include "flow/client_shutdown.h"
#include "flow/install_location.h"
#include "flow/installer_texts.h"
#include "flow/uninstall_entry.h"
#include "payload/embedded.h"
#include "payload/zip_unit.h"
#include "services/dialogs.h"
#include "services/file_moves.h"
#include "services/file_security.h"
#include "services/files.h"
#include "services/registry.h"
#include "services/session.h"
#include "services/shell.h"
#include "services/shortcut_machinery.h"
#include "services/shortcuts.h"
#include "services/worker.h"
#include "ui/frame.h"

namespace velmora::flow {
namespace {

// Inside the staging folder: the new installation while it is built, and
// the earlier one (or what the new one replaced of it) after the switch.
constexpr char kStagedRootName[] = "\\new";
constexpr char kAsideName[] = "\\old";
// The shortcuts as they are made while the tree is unpacked, each under a
// name of its own (the desktop and the Start menu hold links of the same
// names), straight in the staging folder.
constexpr char kStagedDesktopQuote[] = "desktop-quote.lnk";
constexpr char kStagedDesktopClient[] = "desktop-client.lnk";
constexpr char kStagedMenuQuote[] = "menu-quote.lnk";
constexpr char kStagedMenuClient[] = "menu-client.lnk";
constexpr char kStagedMenuUninstall[] = "menu-uninstall.lnk";
constexpr std::size_t kInstallRootLength = sizeof kInstallRoot - 1;

// How long a rename of the switch is retried while something holds the
// path for a moment (a virus scanner, an indexer).
constexpr int kRenamePatienceMs = 2000;

// How long the end of the session may wait for the run's current step.
constexpr int kSessionEndWaitMs = 4000;

int g_runs = 0;

// Marks a run in progress for its whole length, also on early returns.
class RunInProgress {
  public:
    RunInProgress() { ++g_runs; }
    ~RunInProgress() { --g_runs; }
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;
};

// The places of a run on one drive.
struct RunPaths {
    explicit RunPaths(const Text& drive_letter)
        : drive(drive_letter),
          root(drive + kInstallRoot),
          staging(drive + kStagingFolder),
          staged_root(staging + kStagedRootName),
          aside(staging + kAsideName),
          staged_shortcuts(staging + "\\") {}

    // A path of the installation (a constant beginning with the install
    // root) as it lies in the tree being built.
    Text Staged(const char* path_on_drive) const {
        return staged_root + (path_on_drive + kInstallRootLength);
    }

    Text drive;
    Text root;
    Text staging;
    Text staged_root;
    Text aside;
    Text staged_shortcuts;  // the staging folder with its "\"
};

// The renames of a switch, so that one that cannot be completed is undone
// in reverse order.
class MoveJournal {
  public:
    bool Move(const Text& from, const Text& to) {
        if (!MovePath(from, to, kRenamePatienceMs)) return false;
        moves_.push_back({from, to});
        return true;
    }

    // True when every rename was undone.
    bool Undo() {
        bool complete = true;
        for (auto move = moves_.rbegin(); move != moves_.rend(); ++move)
            complete = MovePath(move->to, move->from, kRenamePatienceMs) && complete;
        moves_.clear();
        return complete;
    }

  private:
    struct Rename {
        Text from;
        Text to;
    };
    std::vector<Rename> moves_;
};

bool IsDriveLetter(const Text& text) {
    return text.size() == 1 &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

bool SameDrive(const Text& a, const Text& b) {
    return IsDriveLetter(a) && IsDriveLetter(b) && ((a[0] ^ b[0]) & ~0x20) == 0;
}

// The install-state value as it was before a run that could not finish.
void RestoreRecord(const Text& recorded) {
    if (IsDriveLetter(recorded)) RecordInstallDrive(recorded);
    else DeleteRegistryItem(kCurrentUser, kInstallStateKey);
}

InstallOutcome Failed(InstallOutcome outcome, const char* step, unsigned long error) {
    ReportStep(step, false, error);
    return outcome;
}

// Everything in the staging folder is the run's own and goes: an entry
// whose writing failed keeps the read-only attribute it was created with.
void RemoveStaging(const RunPaths& paths) {
    if (KindOfPath(paths.staging) != PathKind::kFolder) {
        RemoveFolderTree(paths.staging);  // a link goes as itself
        return;
    }
    ClearReadOnlyInTree(paths.staging);
    RemoveFolderTree(paths.staging);
}

// What an interrupted run left on the drive: a switch cut between its two
// renames is turned back first (the earlier tree returns to its place),
// then the staging folder goes with everything in it.
void RemoveLeftoverStaging(const RunPaths& paths) {
    if (KindOfPath(paths.staging) == PathKind::kMissing) return;
    if (KindOfPath(paths.root) == PathKind::kMissing &&
        KindOfPath(paths.aside) == PathKind::kFolder)
        MovePath(paths.aside, paths.root);
    RemoveStaging(paths);
}

// Puts the new tree into a folder that holds no recorded installation (the
// root an uninstall leaves, or a folder of the same name): files of the
// same names are replaced, moved aside first so the switch can be undone,
// and everything else stays, as unpacking into the folder would leave it.
bool MergeInto(const Text& from, const Text& into, const Text& aside, MoveJournal& journal) {
    for (const Text& name : FolderEntries(from)) {
        const Text incoming = from + "\\" + name;
        const Text existing = into + "\\" + name;
        const Text kept = aside + "\\" + name;
        const PathKind there = KindOfPath(existing);
        if (there == PathKind::kMissing) {
            if (!journal.Move(incoming, existing)) return false;
            continue;
        }
        const PathKind kind = KindOfPath(incoming);
        if (kind == PathKind::kFolder && there == PathKind::kFolder) {
            MakeFolder(kept);
            if (!MergeInto(incoming, existing, kept, journal)) return false;
            continue;
        }
        // A folder where a file goes, a file where a folder goes, or a
        // link: nothing of the kind is replaced.
        if (kind != PathKind::kFile || there != PathKind::kFile) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return false;
        }
        if (!journal.Move(existing, kept) || !journal.Move(incoming, existing)) return false;
    }
    return true;
}

// Renames the complete new tree into the install root.
bool SwitchIn(const RunPaths& paths, PathKind root_kind, bool recorded_here, MoveJournal& journal) {
    if (root_kind == PathKind::kMissing) return journal.Move(paths.staged_root, paths.root);
    if (recorded_here) {
        // The earlier installation goes whole, with what the client added
        // to it. A file in it that another program holds open would stay
        // behind (Windows refuses the rename then): nothing is switched.
        if (root_kind == PathKind::kFolder && TreeHasFileInUse(paths.root)) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return false;
        }
        return journal.Move(paths.root, paths.aside) && journal.Move(paths.staged_root, paths.root);
    }
    if (root_kind != PathKind::kFolder) return false;
    MakeFolder(paths.aside);
    return MergeInto(paths.staged_root, paths.root, paths.aside, journal);
}

// Drive roots let every user create folders: a place of the run that
// another account made, or a link on the way to anything the run writes
// or removes, could turn the run's writes into someone else's tree or the
// user's profile. The staging folder the run makes itself is private, and
// the new root, renamed from inside it, keeps that access list.
bool MayUse(const Text& place, bool whole_tree) {
    if (!(whole_tree ? TreeIsFreeOfLinks(place) : PathIsFreeOfLinks(place))) return false;
    return !PathExists(place) || IsOwnedByTrustedAccount(place);
}

bool MayUseDrivePlaces(const RunPaths& paths, const Text& recorded) {
    if (!MayUse(paths.root, true) || !MayUse(paths.staging, false)) return false;
    if (!IsDriveLetter(recorded) || SameDrive(recorded, paths.drive)) return true;
    return MayUse(recorded + kInstallRoot, false);
}

// Makes the staging folder, with the place for the new tree in it, and
// tells what lies at the install root now; runs on a
// worker thread. Nothing outside the staging folder changes.
InstallOutcome MakeStaging(const RunPaths& paths, const Text& recorded, PathKind& root_kind) {
    if (!MayUseDrivePlaces(paths, recorded))
        return Failed(InstallOutcome::kDriveNotUsable, "check install folder", ERROR_ACCESS_DENIED);
    RemoveLeftoverStaging(paths);
    if (SessionEnding()) return Failed(InstallOutcome::kArchiveNotUnpacked, "session ending", 0);
    ReportStep("remove left-over staging folder", KindOfPath(paths.staging) == PathKind::kMissing);

    root_kind = KindOfPath(paths.root);
    if (root_kind == PathKind::kFile)
        return Failed(InstallOutcome::kDriveNotUsable, "check install folder", ERROR_ALREADY_EXISTS);
    // A left-over staging folder that could not be removed whole (a file
    // in it held open) is used as it is; the new tree needs a fresh place.
    if (!CreatePrivateFolder(paths.staging)) {
        const unsigned long error = GetLastError();
        if (KindOfPath(paths.staging) != PathKind::kFolder)
            return Failed(InstallOutcome::kDriveNotUsable, "make staging folder", error);
    }
    if (!MakeFolder(paths.staged_root))
        return Failed(InstallOutcome::kDriveNotUsable, "make staging folder", GetLastError());
    ReportStep("make staging folder", true);
    return InstallOutcome::kSucceeded;
}

// Builds the new installation in the staging folder and switches it in;
// runs on a worker thread. Nothing outside the staging folder changes
// before the switch; the renames of a switch that fails, or that the
// install record does not follow, are left in `journal` to be undone.
InstallOutcome BuildAndSwitch(const RunPaths& paths, const Text& recorded, PathKind root_kind,
                              MoveJournal& journal) {
    const bool recorded_here = SameDrive(recorded, paths.drive);

    // The archive copy stays held from its writing to the end of the
    // unpacking, which opens it again by name: nobody can swap it between.
    const Text archive = paths.Staged(kArchiveFile);
    HeldPath archive_copy;
    if (!archive_copy.WriteAndHold(archive, {PayloadArchive()}))
        return Failed(InstallOutcome::kFilesNotWritten, "write archive", GetLastError());
    ReportStep("write archive", true);

    // A unit of its own: nothing of it is shared with the window's thread.
    ZipUnit unit;
    unit.SetProgressHandler([](int) -> std::optional<bool> { return !SessionEnding(); });
    const int unpacked = unit.ExtractArchive(archive, paths.staged_root);
    archive_copy.Release();
    // A stop for the end of the session also gives 1: it is no success.
    if (unpacked != ZipUnit::kExtracted || SessionEnding())
        return Failed(InstallOutcome::kArchiveNotUnpacked, "unpack archive", GetLastError());
    ReportStep("unpack archive", true);

    if (!WriteBytesToFile(paths.Staged(kUninstallerFile), {UninstallerImage()}))
        return Failed(InstallOutcome::kFilesNotWritten, "write uninstaller", GetLastError());
    ReportStep("write uninstaller", true);
    UpdateClientConfiguration(paths.drive, paths.Staged(kConfigurationFile));
    ReportStep("update client configuration", true);

    if (SessionEnding()) return Failed(InstallOutcome::kEarlierNotReplaced, "session ending", 0);
    if (!SwitchIn(paths, root_kind, recorded_here, journal)) {
        return Failed(InstallOutcome::kEarlierNotReplaced, "switch to new tree", GetLastError());
    }
    ReportStep("switch to new tree", true);
    if (!RecordInstallDrive(paths.drive)) {
        return Failed(InstallOutcome::kFilesNotWritten, "record install drive", GetLastError());
    }
    ReportStep("record install drive", true);
    // Apps & features lists only a complete installation; an entry that
    // cannot be written fails the run like a missing record, and the
    // record goes back to the earlier installation that the undone switch
    // restores.
    if (!WriteUninstallEntry(paths.drive)) {
        const unsigned long error = GetLastError();
        RestoreRecord(recorded);
        return Failed(InstallOutcome::kFilesNotWritten, "write uninstall entry", error);
    }
    ReportStep("write uninstall entry", true);
    return InstallOutcome::kSucceeded;
}

// The shell folders of this run; an empty text means the folder could not
// be found, and nothing is then written or deleted for it.
struct ShellFolders {
    Text desktop;
    Text programs;
};

// The five shortcuts, made ahead in the staging folder while the tree is
// unpacked, then put in place after the switch.
struct Shortcuts {
    ShellFolders folders;
    bool desktop_quote = false;
    bool desktop_client = false;
    bool menu_quote = false;
    bool menu_client = false;
    bool menu_uninstall = false;

    bool AllMade() const {
        return desktop_quote && desktop_client && menu_quote && menu_client && menu_uninstall;
    }
};

// Each with the fields it carries in its final place: the desktop ones
// through the Script Host, the Start-menu ones through the shell's link
// object. Their targets and working folders name the final tree, which
// does not exist yet (or is still the earlier one); a link stores such a
// path as given. Runs on the window's thread, where OLE is initialised,
// while the worker unpacks.
Shortcuts MakeShortcutsAhead(const RunPaths& paths) {
    const Text& drive = paths.drive;
    const Text& staged = paths.staged_shortcuts;
    Shortcuts made;
    made.folders = {GetSpecialFolder(kDesktopFolder), GetSpecialFolder(kProgramsFolder)};
    ShortcutMachinery machinery;
    machinery.Prepare();
    Text quote_name = kStagedDesktopQuote;
    made.desktop_quote =
        CreateDesktopShortcutIn(staged, quote_name, drive + kQuoteClient, std::nullopt,
                                drive + kQuoteIcon, std::nullopt, Text(kQuoteDescription));
    Text client_name = kStagedDesktopClient;
    made.desktop_client =
        CreateDesktopShortcutIn(staged, client_name, drive + kClientUpdater, std::nullopt,
                                drive + kQuoteIcon, std::nullopt, Text(kClientDescription));
    made.menu_quote = CreateShellLink(staged + kStagedMenuQuote, drive + kQuoteClient,
                                      Text(kQuoteDescription), std::nullopt, drive + kQuoteFolder);
    made.menu_client =
        CreateShellLink(staged + kStagedMenuClient, drive + kClientUpdater,
                        Text(kClientDescription), std::nullopt, drive + kClientUpdaterFolder);
    made.menu_uninstall =
        CreateShellLink(staged + kStagedMenuUninstall, drive + kUninstallerFile,
                        Text(kUninstallDescription), std::nullopt, drive + kInstallRoot);
    return made;
}

// One shortcut made ahead put in its place; an earlier one there goes
// even when the new one was not made.
bool Place(const RunPaths& paths, const char* staged_name, bool made, const Text& place) {
    if (made) return PlaceShortcutFile(paths.staged_shortcuts + staged_name, place);
    RemoveFile(place);
    return false;
}

// The desktop shortcuts into the desktop folder; true when both are there.
bool PlaceDesktopShortcuts(const RunPaths& paths, const Shortcuts& made) {
    const Text& desktop = made.folders.desktop;
    if (desktop.empty()) return false;
    const bool quote =
        Place(paths, kStagedDesktopQuote, made.desktop_quote, desktop + kQuoteLinkName);
    const bool client =
        Place(paths, kStagedDesktopClient, made.desktop_client, desktop + kClientLinkName);
    return quote && client;
}

// The Start-menu folder and its three shortcuts; true when all three are
// there. An uninstall shortcut that was not made leaves the earlier one.
bool PlaceMenuShortcuts(const RunPaths& paths, const Shortcuts& made) {
    const Text& programs = made.folders.programs;
    if (programs.empty()) return false;
    RemoveFile(programs + kMenuFolder);  // files only: a folder stays
    MakeFolder(programs + kMenuFolder);
    const bool quote = Place(paths, kStagedMenuQuote, made.menu_quote, programs + kMenuQuoteLink);
    const bool client =
        Place(paths, kStagedMenuClient, made.menu_client, programs + kMenuClientLink);
    const bool uninstall =
        made.menu_uninstall && PlaceShortcutFile(paths.staged_shortcuts + kStagedMenuUninstall,
                                                 programs + kMenuUninstallLink);
    return quote && client && uninstall;
}

// After the switch: the earlier tree (or what the new one replaced of it)
// goes with the staging folder, and an installation moved here from
// another drive leaves nothing behind there.
void RemoveReplaced(const RunPaths& paths, const Text& recorded) {
    RemoveStaging(paths);
    if (!IsDriveLetter(recorded) || SameDrive(recorded, paths.drive)) return;
    const RunPaths earlier(recorded);
    if (PathExists(earlier.root)) RemoveFolderTree(earlier.root);
    RemoveLeftoverStaging(earlier);
}

void WaitForTheRunsStep() { WaitForRunningWork(kSessionEndWaitMs); }

void Tell(ui::InstallerWindow& window, const char* message) {
    ShowMessageBox(message, kMessageFlags, Text(kMessageTitle), window.Handle());
}

}  // namespace

InstallOutcome PerformInstall(const Text& drive_letter) {
    RunInProgress in_progress;
    if (!IsInstallableDrive(drive_letter))
        return Failed(InstallOutcome::kDriveNotUsable, "check drive", 0);
    ReportStep("check drive", true);
    StopRunningClients(ClientInstallRoots(drive_letter, RecordedDrive()));
    ReportStep("stop running clients", true);

    const RunPaths paths(drive_letter);
    const Text recorded = RecordedDrive();
    PathKind root_kind = PathKind::kMissing;
    InstallOutcome outcome = InstallOutcome::kSucceeded;
    RunAlongsideMessages([&] { outcome = MakeStaging(paths, recorded, root_kind); },
                         frame::DispatchPendingMessages);

    // The shortcuts are made in the staging folder while the worker
    // unpacks; after the switch they are only put in place.
    MoveJournal journal;
    Shortcuts shortcuts;
    if (outcome == InstallOutcome::kSucceeded) {
        RunAlongsideMessages(
            [&] { outcome = BuildAndSwitch(paths, recorded, root_kind, journal); },
            frame::DispatchPendingMessages, [&] { shortcuts = MakeShortcutsAhead(paths); });
    }
    if (outcome != InstallOutcome::kSucceeded) {
        RunAlongsideMessages(
            [&] {
                // A switch that could not be undone whole leaves parts of
                // the earlier installation in the staging folder: it stays
                // then.
                if (journal.Undo())
                    RemoveStaging(paths);
                else
                    ReportStep("undo switch", false);
            },
            frame::DispatchPendingMessages);
        return outcome;
    }
    ReportStep("prepare shortcuts", shortcuts.AllMade());

    // The earlier tree goes with the staging folder, once the shortcuts
    // made in it are in place.
    bool desktop_placed = false;
    bool menu_placed = false;
    RunAlongsideMessages(
        [&] {
            desktop_placed = PlaceDesktopShortcuts(paths, shortcuts);
            menu_placed = PlaceMenuShortcuts(paths, shortcuts);
            RemoveReplaced(paths, recorded);
        },
        frame::DispatchPendingMessages);
    ReportStep("create shortcuts", desktop_placed && menu_placed);
    ReportStep("remove replaced tree", true);
    return InstallOutcome::kSucceeded;
}

void RunInstall(ui::InstallerWindow& window) {
    // A press or a close request reaching the window during a run must not
    // start a second run inside it.
    if (g_runs > 0) return;
    RunInProgress in_progress;

    // One drive for the whole run, read when it starts.
    const Text drive = window.DriveLetter();
    InstallOutcome outcome;
    {
        SessionEndGuard keep_session(window.Handle(), Text(kRunBlocksSessionEnd),
                                     WaitForTheRunsStep);
        outcome = PerformInstall(drive);
    }
    if (outcome != InstallOutcome::kSucceeded) {
        Tell(window, kFailedMessage);
        return;
    }
    Tell(window, kSucceededMessage);
    frame::EndProgram(0);
}

bool InstallRunInProgress() { return g_runs > 0; }

}  // namespace velmora::flow
