// The uninstall sequence: reverses an installation and has the
// uninstaller's own file deleted once it has ended.
#pragma once

namespace velmora::uninstall {

// Runs the whole sequence and ends the program with exit code 0.
[[noreturn]] void RunUninstall();

// Exit clean-up: releases the recorded drive.
void ReleaseRecordedDrive();

}  // namespace velmora::uninstall
