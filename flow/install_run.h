// The install run: one press on the install label runs it to its end.
#pragma once

#include "ui/installer_window.h"

namespace velmora::flow {

void RunInstall(ui::InstallerWindow& window);

// True from the start of a run to its end; the window refuses to close
// and a second press is ignored meanwhile.
bool InstallRunInProgress();

}  // namespace velmora::flow
