#include "flow/install_run.h"

#include <cstdio>
#include <optional>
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
#include "services/holders.h"
#include "services/registry.h"
#include "services/session.h"
#include "services/shell.h"
#include "services/shortcut_machinery.h"
#include "services/shortcuts.h"
#include "services/worker.h"
#include "ui/frame.h"

namespace velmora::flow {
namespace {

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
// path for a moment (a virus scanner, an indexer). The switch runs on the
// worker: the window answers meanwhile.
constexpr int kRenamePatienceMs = kInUsePatienceMs;

// How many held files the log asks the holders of.
constexpr std::size_t kHeldFilesAsked = 64;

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

// The number of a folder of the staging folder named `prefix` and
// kTreeNumberDigits digits; -1 for `prefix` alone, as earlier versions
// named their only one; nothing for any other name.
std::optional<int> TreeNumber(const Text& name, const char* prefix) {
    const Text start(prefix);
    if (name.compare(0, start.size(), start) != 0) return std::nullopt;
    if (name.size() == start.size()) return -1;
    if (name.size() != start.size() + kTreeNumberDigits) return std::nullopt;
    int number = 0;
    for (std::size_t i = start.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// The highest number among the staging folder's folders named `prefix`;
// nothing when there is none.
std::optional<int> HighestTreeNumber(const Text& staging, const char* prefix) {
    std::optional<int> highest;
    for (const Text& name : FolderEntries(staging)) {
        const std::optional<int> number = TreeNumber(name, prefix);
        if (number && (!highest || *number > *highest)) highest = number;
    }
    return highest;
}

Text NumberedTree(const Text& staging, const char* prefix, int number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%0*d", kTreeNumberDigits, number);
    return staging + "\\" + prefix + digits;
}

Text LegacyOrNumberedTree(const Text& staging, const char* prefix, int number) {
    return number < 0 ? staging + "\\" + prefix : NumberedTree(staging, prefix, number);
}

constexpr int kHighestTreeNumber = 99;

// The places of a run on one drive. The new tree and the aside get fresh
// names once the leftovers of earlier runs have been removed as far as
// they could be (ChooseFreshTrees).
struct RunPaths {
    explicit RunPaths(const Text& drive_letter)
        : drive(drive_letter),
          root(drive + kInstallRoot),
          staging(drive + kStagingFolder),
          staged_shortcuts(staging + "\\") {}

    // A number above every folder of its kind that is still there: what an
    // earlier run could not remove keeps its name and blocks nothing. The
    // aside's number also tells, after an interruption, which aside is the
    // latest. False when the numbers are used up.
    bool ChooseFreshTrees() {
        const int new_number = HighestTreeNumber(staging, kStagedTreePrefix).value_or(-1) + 1;
        const int aside_number = HighestTreeNumber(staging, kAsidePrefix).value_or(-1) + 1;
        if (new_number > kHighestTreeNumber || aside_number > kHighestTreeNumber) return false;
        staged_root = NumberedTree(staging, kStagedTreePrefix, new_number);
        aside = NumberedTree(staging, kAsidePrefix, aside_number);
        return true;
    }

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
    // The drive of an earlier installation elsewhere, to be removed after
    // the switch; empty when there is none or it is left alone.
    Text earlier_elsewhere;
};

// The renames of a switch, so that one that cannot be completed is undone
// in reverse order.
class MoveJournal {
  public:
    bool Move(const Text& from, const Text& to, int patience_ms = kRenamePatienceMs) {
        if (!MovePath(from, to, patience_ms)) return false;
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

// A place for the log.
Text At(const Text& path) { return "at " + path; }

InstallOutcome Failed(InstallOutcome outcome, const char* step, unsigned long error) {
    ReportStep(step, false, error);
    return outcome;
}

// Everything in the staging folder is the run's own and goes, whatever
// its name: an entry whose writing failed keeps the read-only attribute it
// was created with. True when the staging folder is gone.
bool RemoveStaging(const Text& staging) {
    if (KindOfPath(staging) != PathKind::kFolder) {
        RemoveFolderTree(staging);  // a link goes as itself
    } else {
        ClearReadOnlyInTree(staging);
        RemoveFolderTree(staging);
    }
    return KindOfPath(staging) == PathKind::kMissing;
}

// The aside a switch cut between its two renames left the earlier tree
// in: with the install root missing, the latest one (the highest number).
// Empty when there is none.
Text CaughtEarlierTree(const RunPaths& paths) {
    if (KindOfPath(paths.root) != PathKind::kMissing) return Text();
    const std::optional<int> latest = HighestTreeNumber(paths.staging, kAsidePrefix);
    if (!latest) return Text();
    const Text aside = LegacyOrNumberedTree(paths.staging, kAsidePrefix, *latest);
    return KindOfPath(aside) == PathKind::kFolder ? aside : Text();
}

// What interrupted or failed runs left on the drive: an earlier tree
// caught between the two renames of a switch goes back to its place first,
// then the staging folder goes with everything in it, as far as it can.
// An earlier tree that cannot be moved back (something in it held, the
// rename refused) is never deleted: false, nothing removed, and the step
// names where the tree lies, for the user and for the next run.
bool RemoveLeftoverStaging(const RunPaths& paths) {
    if (KindOfPath(paths.staging) == PathKind::kMissing) return true;
    const Text caught = CaughtEarlierTree(paths);
    if (!caught.empty() && !MovePath(caught, paths.root, kRenamePatienceMs)) {
        const unsigned long error = GetLastError();
        ReportStep("put earlier tree back", false, error, At(caught).c_str());
        return false;
    }
    RemoveStaging(paths.staging);
    return true;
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

// Names in the log the programs that keep `path` held, where Windows can
// tell; false, with the sharing violation as the last error.
bool HeldBy(const Text& path) {
    for (const Text& program : ProgramsHolding(FilesInUse(path, kHeldFilesAsked)))
        ReportStep("held by", false, 0, (program + ", " + At(path)).c_str());
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
}

// Windows names compared as the file system compares them (ASCII case).
bool SameName(const Text& a, const Text& b) { return ToLowerText(a) == ToLowerText(b); }

bool Holds(const std::vector<Text>& names, const Text& name) {
    for (const Text& held : names) {
        if (SameName(held, name)) return true;
    }
    return false;
}

// The earlier installation moved aside entry by entry, then the new tree's
// entries moved in: for a root that cannot be renamed whole because
// something in it is held (the running installer, started from inside
// it; a file a client's helper keeps open; on Windows a program's current
// folder). An entry the new tree does not replace and that is held stays
// where it is, named in the log (a running image can be renamed on
// Windows, but not always its folder); one it replaces is waited for, and
// when it stays held the switch fails and is undone.
bool SwitchEntryByEntry(const RunPaths& paths, MoveJournal& journal) {
    if (!MakeFolder(paths.aside)) return false;
    const std::vector<Text> incoming = FolderEntries(paths.staged_root);
    for (const Text& name : FolderEntries(paths.root)) {
        const Text existing = paths.root + "\\" + name;
        const bool replaced = Holds(incoming, name);
        if (replaced ? StaysInUse(existing, kRenamePatienceMs) : PathInUse(existing)) {
            if (replaced) return HeldBy(existing);
            ReportStep("move earlier entry aside", false, ERROR_SHARING_VIOLATION,
                       At(existing).c_str());
            continue;
        }
        if (!journal.Move(existing, paths.aside + "\\" + name)) {
            if (replaced) return false;
            const unsigned long error = GetLastError();
            ReportStep("move earlier entry aside", false, error, At(existing).c_str());
        }
    }
    for (const Text& name : incoming) {
        if (!journal.Move(paths.staged_root + "\\" + name, paths.root + "\\" + name))
            return false;
    }
    return true;
}

// Renames the complete new tree into the install root.
bool SwitchIn(const RunPaths& paths, PathKind root_kind, bool recorded_here, MoveJournal& journal) {
    // One rename, retried while a scanner holds a file just written.
    if (root_kind == PathKind::kMissing) return journal.Move(paths.staged_root, paths.root);
    // With an earlier tree to move away, the new tree is asked first: a
    // failure before the first rename costs nothing to undo.
    if (StaysInUse(paths.staged_root, kRenamePatienceMs)) return HeldBy(paths.staged_root);
    if (recorded_here && root_kind == PathKind::kFolder) {
        // The earlier installation goes whole, with what the client added
        // to it: two renames. A root with something held in it (Windows
        // refuses its rename then, Wine would not) goes entry by entry.
        if (!PathInUse(paths.root) && journal.Move(paths.root, paths.aside, 0))
            return journal.Move(paths.staged_root, paths.root);
        return SwitchEntryByEntry(paths, journal);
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

bool MayUseDrivePlaces(const RunPaths& paths) {
    return MayUse(paths.root, true) && MayUse(paths.staging, false);
}

// The drive of an earlier installation elsewhere that the run removes once
// the new one is complete; empty when there is none to remove. One that
// cannot be read (a card reader without its card, a locked or removed
// drive, a folder the user may not open) or cannot be trusted is left
// alone, and the log says where it lies: it never stops an install on
// another drive.
Text EarlierDriveToRemove(const RunPaths& paths, const Text& recorded) {
    if (!IsDriveLetter(recorded) || SameDrive(recorded, paths.drive)) return Text();
    const Text earlier_root = recorded + kInstallRoot;
    if (MayUse(earlier_root, false)) return recorded;
    ReportStep("check earlier installation", false, ERROR_ACCESS_DENIED, At(earlier_root).c_str());
    return Text();
}

// Makes the staging folder, with the place for the new tree in it, and
// tells what lies at the install root now; runs on a
// worker thread. Nothing outside the staging folder changes.
InstallOutcome MakeStaging(RunPaths& paths, const Text& recorded, PathKind& root_kind) {
    if (!MayUseDrivePlaces(paths))
        return Failed(InstallOutcome::kDriveNotUsable, "check install folder", ERROR_ACCESS_DENIED);
    paths.earlier_elsewhere = EarlierDriveToRemove(paths, recorded);
    if (!RemoveLeftoverStaging(paths)) return InstallOutcome::kEarlierNotReplaced;
    if (SessionEnding()) return Failed(InstallOutcome::kArchiveNotUnpacked, "session ending", 0);
    // What could not be removed stays under its own name; this run uses
    // fresh ones, and the next tries again.
    const bool left_over = KindOfPath(paths.staging) != PathKind::kMissing;
    ReportStep("remove left-over staging folder", !left_over, 0,
               left_over ? At(paths.staging).c_str() : nullptr);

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
    if (!paths.ChooseFreshTrees())
        return Failed(InstallOutcome::kDriveNotUsable, "make staging folder", ERROR_FILE_EXISTS);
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
    ReportStep("update client configuration",
               UpdateClientConfiguration(paths.drive, paths.Staged(kConfigurationFile)));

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
// another drive leaves nothing behind there, its staging folder included
// (an earlier tree caught in it is the installation just replaced). False,
// with the place named, when something stayed; it blocks no later run,
// which tries again.
bool RemoveReplaced(const RunPaths& paths) {
    if (!RemoveStaging(paths.staging)) {
        ReportStep("remove replaced tree", false, 0, At(paths.staging).c_str());
        return false;
    }
    if (paths.earlier_elsewhere.empty()) return true;
    const RunPaths earlier(paths.earlier_elsewhere);
    if (PathExists(earlier.root) && !RemoveFolderTree(earlier.root)) {
        const unsigned long error = GetLastError();
        ReportStep("remove replaced tree", false, error, At(earlier.root).c_str());
        return false;
    }
    if (!RemoveStaging(earlier.staging)) {
        ReportStep("remove replaced tree", false, 0, At(earlier.staging).c_str());
        return false;
    }
    return true;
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
    ReportStep("stop running clients",
               StopRunningClients(ClientInstallRoots(drive_letter, RecordedDrive())));

    RunPaths paths(drive_letter);
    const Text recorded = RecordedDrive();
    // Started from inside an install root, the installer's own folder is
    // current, and Windows renames no folder above a current folder.
    MoveCurrentFolderOutOf(paths.root);
    if (IsDriveLetter(recorded)) MoveCurrentFolderOutOf(recorded + kInstallRoot);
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
    // Before its trees were chosen a run has made nothing to remove, and the
    // staging folder may hold an earlier tree that could not be moved back.
    if (outcome != InstallOutcome::kSucceeded && paths.staged_root.empty()) return outcome;
    if (outcome != InstallOutcome::kSucceeded) {
        RunAlongsideMessages(
            [&] {
                // A switch that could not be undone whole leaves parts of
                // the earlier installation in the staging folder: it stays
                // then.
                if (journal.Undo())
                    RemoveStaging(paths.staging);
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
    bool replaced_removed = false;
    RunAlongsideMessages(
        [&] {
            desktop_placed = PlaceDesktopShortcuts(paths, shortcuts);
            menu_placed = PlaceMenuShortcuts(paths, shortcuts);
            replaced_removed = RemoveReplaced(paths);
        },
        frame::DispatchPendingMessages);
    ReportStep("create shortcuts", desktop_placed && menu_placed);
    if (replaced_removed) ReportStep("remove replaced tree", true);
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
