// Where the client goes: the drive recorded by an earlier installation,
// the drive preselected when none is recorded, the drives an install may
// target, and recording the drive of a successful installation.
#pragma once

#include "services/text.h"
#include "ui/installer_window.h"

namespace velmora::flow {

// Runs when the installer window has been created, before it is shown.
void InitialiseInstallLocation(ui::InstallerWindow& window);

// The drive read at start-up (read on first use when nothing read it
// before), or "shibai" when none is recorded.
const Text& RecordedDrive();

// Exit clean-up: releases the recorded drive.
void ReleaseRecordedDrive();

// True for the letter alone of a drive the drive box lists: a fixed drive.
// An install targets no other drive.
bool IsInstallableDrive(const Text& drive_letter);

// Writes the install-state registry value; true when it was written.
bool RecordInstallDrive(const Text& drive_letter);

}  // namespace velmora::flow
