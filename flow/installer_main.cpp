// The installer program: the frame starts, the installer window opens and
// a press on its install label runs the install. With /S the window stays
// hidden and the run starts by itself on the drive of /D or the one the
// window preselects; its outcome becomes the exit code.
#include <windows.h>

#include "flow/deployment.h"
#include "flow/exit_codes.h"
#include "flow/install_location.h"
#include "flow/install_run.h"
#include "flow/uninstall_entry.h"
#include "release_version.h"
#include "services/runtime_error.h"
#include "services/shell.h"
#include "ui/frame.h"
#include "ui/installer_window.h"

namespace {

using namespace velmora;

bool IsFixedDrive(char letter) {
    Array<Text> fixed = ListDrives(kFixedDrives);
    for (int i = 1; i <= fixed.Count(); ++i) {
        if (fixed.At(i)[0] == letter) return true;
    }
    return false;
}

// The drive of /D, or else the window's: its selection, or, when it has
// none (started from a drive that is not fixed, or from a network path),
// the lowest fixed drive, as the window offers first. 0 when none is.
char SilentDrive(char requested, ui::InstallerWindow& window) {
    if (requested) return IsFixedDrive(requested) ? requested : 0;
    char selected = window.DriveLetter()[0];
    if (IsFixedDrive(selected)) return selected;
    Array<Text> fixed = ListDrives(kFixedDrives);
    return fixed.Count() > 0 ? fixed.At(1)[0] : 0;
}

// An administrator reads from the log what a run replaces. An older
// version over a newer one is installed as asked (a rollback of a faulty
// release is a downgrade); the entry then names the older version.
void LogInstalledVersion() {
    const Text installed = flow::InstalledVersion();
    if (installed.empty()) return;
    deploy::LogAnsi("installed before this run: version " + installed + " (" +
                    flow::VersionChange(installed) + " to " VELMORA_VERSION_TEXT ")");
}

// Runs inside the window's created event, before the window would be
// shown, and ends the program: the window is never seen.
[[noreturn]] void InstallSilently(char requested, ui::InstallerWindow& window) {
    char drive = SilentDrive(requested, window);
    if (!drive) {
        deploy::Log(requested ? std::string("drive ") + requested + ": is not a fixed drive"
                              : std::string("no fixed drive to install on"));
        deploy::EndRun(flow::kExitDriveNotUsable);
    }
    deploy::Log(std::string("install drive ") + drive + ":");
    LogInstalledVersion();
    flow::InstallOutcome outcome = flow::PerformInstall(Text(1, drive));
    deploy::Log(std::string("result: ") + flow::OutcomeName(outcome));
    deploy::EndRun(flow::ExitCodeFor(outcome));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const flow::CommandLine command_line = deploy::ReadCommandLine(flow::Program::kInstaller);
    frame::StartRuntime();
    frame::AddExitCleanup(flow::ReleaseRecordedDrive);
    deploy::BeginRun(flow::Program::kInstaller, command_line);
    flow::SetStepObserver(deploy::LogStep);

    ui::InstallerWindow window;
    window.OnCreated([&window, &command_line](const ui::EventArgs&) -> std::optional<bool> {
        flow::InitialiseInstallLocation(window);
        if (command_line.silent) InstallSilently(command_line.drive, window);
        return std::nullopt;
    });
    window.OnInstallPressed([&window](const ui::EventArgs&) -> std::optional<bool> {
        if (!flow::InstallRunInProgress()) {
            deploy::Log("install drive " + window.DriveLetter() + ":");
            LogInstalledVersion();
        }
        flow::RunInstall(window);
        return std::nullopt;
    });
    window.OnCloseQuery(
        [](const ui::EventArgs&) -> std::optional<bool> { return !flow::InstallRunInProgress(); });
    if (!window.Load()) RaiseRuntimeError(kErrorWithMessage, 0, 0, "载入启动窗口失败");
    frame::EndProgram(frame::RunMessageLoop());
}
