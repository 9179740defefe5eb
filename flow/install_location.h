// Where the client goes: the drive recorded by an earlier installation,
// the drive preselected when none is recorded, and recording the drive of
// a successful installation.
#pragma once

#include "services/text.h"
#include "ui/installer_window.h"

namespace velmora::flow {

// Runs when the installer window has been created, before it is shown.
void InitialiseInstallLocation(ui::InstallerWindow& window);

// The drive read at start-up, or "shibai" when none is recorded.
const Text& RecordedDrive();

// Exit clean-up: releases the recorded drive.
void ReleaseRecordedDrive();

// Writes the install-state registry value after a successful install.
void RecordInstallDrive(const Text& drive_letter);

}  // namespace velmora::flow
