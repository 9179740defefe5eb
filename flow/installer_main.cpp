// The installer program: the frame starts, the installer window opens and
// a press on its install label runs the install.
#include <windows.h>

#include "flow/install_location.h"
#include "flow/install_run.h"
#include "services/runtime_error.h"
#include "ui/frame.h"
#include "ui/installer_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace velmora;
    frame::StartRuntime();
    frame::AddExitCleanup(flow::ReleaseRecordedDrive);

    ui::InstallerWindow window;
    window.OnCreated([&window](const ui::EventArgs&) -> std::optional<bool> {
        flow::InitialiseInstallLocation(window);
        return std::nullopt;
    });
    window.OnInstallPressed([&window](const ui::EventArgs&) -> std::optional<bool> {
        flow::RunInstall(window);
        return std::nullopt;
    });
    window.OnCloseQuery([](const ui::EventArgs&) -> std::optional<bool> {
        return !flow::InstallRunInProgress();
    });
    if (!window.Load()) RaiseRuntimeError(kErrorWithMessage, 0, 0, "载入启动窗口失败");
    frame::EndProgram(frame::RunMessageLoop());
}
