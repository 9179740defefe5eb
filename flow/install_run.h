// The install run: one press on the install label runs it to its end.
#pragma once

#include "flow/install_outcome.h"
#include "services/text.h"
#include "ui/installer_window.h"

namespace velmora::flow {

// The whole install onto the fixed drive `drive_letter` (one upper-case
// letter): stops the running clients, builds the new installation in the
// staging folder beside the install root, switches it in by renames,
// records the drive, then puts in place the shortcuts it made in the
// staging folder meanwhile and removes what it replaced. Until the switch nothing of an earlier installation is
// touched, and on every failure before or at the switch it stays exactly
// as it was. Shows no message and never ends the program; each step is
// reported through ReportStep, some from the run's worker thread (reports
// never overlap). The calling thread's window messages are handled
// throughout.
InstallOutcome PerformInstall(const Text& drive_letter);

// The window's run: the drive box's drive, PerformInstall with the
// session kept from ending, then the outcome's message; ends the program
// after a success.
void RunInstall(ui::InstallerWindow& window);

// True from the start of a run to its end; the window refuses to close
// and a second press is ignored meanwhile.
bool InstallRunInProgress();

}  // namespace velmora::flow
