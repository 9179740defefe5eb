// How an install run ended, and the hook through which it reports each of
// its steps. The window turns an outcome into one of its two messages;
// a silent run turns it into the process's exit code, and the run log
// writes every reported step. Both the run and its callers meet here, so
// neither has to know how the other reports.
#pragma once

namespace velmora::flow {

// Failure classes a deployment tool can act on; kSucceeded is the only
// success. Keep the order: exit codes are mapped from these names, never
// from their numeric values.
enum class InstallOutcome {
    kSucceeded,
    kDriveNotUsable,       // no usable fixed drive, or the install root cannot be made or trusted
    kFilesNotWritten,      // the archive copy, the uninstaller or the install record failed
    kArchiveNotUnpacked,   // the archive could not be unpacked completely
    kEarlierNotReplaced,   // the new tree is complete but the earlier one could not be switched
};

// One step of a run: its name (ASCII, for the log), whether it worked, the
// Win32 error code where it failed (0 when there is none), and what the
// user may have to look at (ANSI: "at" and a path, or the program that
// holds a file and where; nullptr otherwise). The install run reports, in
// this order, "check drive", "stop running clients" (done when every
// client ended), "check install folder" (only when it fails: a file where
// the install root goes, or a place of the run that another account made
// or a link leads through), "check earlier installation" (only when it
// fails: an installation recorded on another drive that cannot be read or
// trusted; it is left alone and the run goes on), "put earlier tree back"
// (only when it fails: an earlier tree an interrupted run left in the
// staging folder cannot be moved back; it fails the run and is never
// deleted), "remove left-over staging folder", "make staging folder",
// "write archive", "unpack archive", "write uninstaller", "update client
// configuration" (done when all three keys were written), "held by" (one
// per program that keeps a file held that the switch waited for, where
// Windows can tell), "move earlier entry aside" (one per held entry of a
// root switched entry by entry that stays in place), "switch to new tree",
// "record install drive", "write uninstall entry", "prepare shortcuts",
// "remove replaced tree" (only here when it fails, naming what stayed),
// "create shortcuts" and "remove replaced tree" (when it was done); a run
// stops at its first failed step, except "stop running clients", "check
// earlier installation", "remove left-over staging folder" (what could not
// be removed keeps its name and the run uses fresh ones), "update client
// configuration", "move earlier entry aside", "create shortcuts" and
// "remove replaced tree", which never fail a run. "session ending" fails a
// run that the end of the Windows session cut short, and "undo switch"
// reports a switch that could not be taken back whole (the staging folder
// then keeps what it holds).
struct StepReport {
    const char* step;
    bool succeeded;
    unsigned long win32_error;
    const char* ansi_detail;
};

using StepObserver = void (*)(const StepReport& report);

// Installs the observer that receives every step of the following runs;
// nullptr (the default) reports nowhere.
void SetStepObserver(StepObserver observer);

// Called by the run for each step. Some steps are reported from the run's
// worker thread; reports never overlap, so an observer needs no lock.
void ReportStep(const char* step, bool succeeded, unsigned long win32_error = 0,
                const char* ansi_detail = nullptr);

}  // namespace velmora::flow
