// The install run: one press on the install label runs it to its end.
#pragma once

#include "flow/install_outcome.h"
#include "services/text.h"
#include "ui/installer_window.h"

namespace velmora::flow {

// The whole run on one drive, without any message and without ending the
// program; each step is reported through ReportStep.
InstallOutcome PerformInstall(const Text& drive_letter);

// The run for the window: the drive box's drive, then the outcome's
// message; a successful run ends the program.
void RunInstall(ui::InstallerWindow& window);

// True from the start of a run to its end; the window refuses to close
// and a second press is ignored meanwhile.
bool InstallRunInProgress();

}  // namespace velmora::flow
