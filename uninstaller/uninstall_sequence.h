// The uninstall sequence: reverses an installation and has the
// uninstaller's own file deleted once it has ended.
#pragma once

namespace velmora::uninstall {

// How a run ended, for the exit code of a silent run.
enum class UninstallResult { kRemoved, kNotInstalled, kDeclined, kSomethingRemained };

// Runs the whole sequence; `silent` asks nothing and shows nothing. The
// caller ends the program.
UninstallResult RunUninstall(bool silent);

// Exit clean-up: releases the recorded drive.
void ReleaseRecordedDrive();

}  // namespace velmora::uninstall
