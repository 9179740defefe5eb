// The exit codes of both programs. Deployment tools act on them: they
// retry on 1618 and take the installer-error range as fatal, and they show
// the system's message for a code, so each code is one whose system text
// fits what happened. The README lists them for administrators.
#pragma once

#include "flow/install_outcome.h"

namespace velmora::flow {

constexpr int kExitSucceeded = 0;              // ERROR_SUCCESS
constexpr int kExitDriveNotUsable = 15;        // ERROR_INVALID_DRIVE
constexpr int kExitFilesNotWritten = 29;       // ERROR_WRITE_FAULT
constexpr int kExitEarlierInUse = 32;          // ERROR_SHARING_VIOLATION
constexpr int kExitNoUserProfile = 1253;       // ERROR_BAD_USER_PROFILE
constexpr int kExitInstallFailure = 1603;      // ERROR_INSTALL_FAILURE
constexpr int kExitAlreadyRunning = 1618;      // ERROR_INSTALL_ALREADY_RUNNING
constexpr int kExitLogNotWritable = 1622;      // ERROR_INSTALL_LOG_FAILURE
constexpr int kExitInvalidCommandLine = 1639;  // ERROR_INVALID_COMMAND_LINE
constexpr int kExitRuntimeError = -1;          // the run-time error report's code

// The installer's code for each outcome of a run. An incomplete unpack
// leaves an unusable client tree: that is the fatal installer error.
constexpr int ExitCodeFor(InstallOutcome outcome) {
    switch (outcome) {
        case InstallOutcome::kSucceeded:
            return kExitSucceeded;
        case InstallOutcome::kDriveNotUsable:
            return kExitDriveNotUsable;
        case InstallOutcome::kFilesNotWritten:
            return kExitFilesNotWritten;
        case InstallOutcome::kArchiveNotUnpacked:
            return kExitInstallFailure;
        case InstallOutcome::kEarlierNotReplaced:
            return kExitEarlierInUse;
    }
    return kExitInstallFailure;
}

// The uninstaller's: something it should have removed is still there.
constexpr int kExitSomethingRemained = kExitInstallFailure;

// The outcome in words, for the log.
constexpr const char* OutcomeName(InstallOutcome outcome) {
    switch (outcome) {
        case InstallOutcome::kSucceeded:
            return "installed";
        case InstallOutcome::kDriveNotUsable:
            return "drive not usable";
        case InstallOutcome::kFilesNotWritten:
            return "files could not be written";
        case InstallOutcome::kArchiveNotUnpacked:
            return "archive could not be unpacked";
        case InstallOutcome::kEarlierNotReplaced:
            return "earlier installation could not be replaced";
    }
    return "unknown outcome";
}

}  // namespace velmora::flow
