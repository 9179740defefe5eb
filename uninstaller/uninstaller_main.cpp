// The uninstaller program. Its one window is never shown: the sequence
// runs when the window has been created, and every path ends the program.
// With /S it asks nothing; its exit code then says whether anything stayed.
#include <windows.h>

#include "flow/deployment.h"
#include "flow/exit_codes.h"
#include "services/runtime_error.h"
#include "ui/frame.h"
#include "ui/basic_window.h"
#include "uninstaller/self_delete.h"
#include "uninstaller/uninstall_sequence.h"

namespace {

velmora::ui::WindowDesign UninstallerWindowDesign() {
    velmora::ui::WindowDesign design;
    design.title = "Velmora商城客户端卸载程序";
    design.outer_width = 380;
    design.outer_height = 250;
    design.design_left = 50;
    design.design_top = 50;
    design.icon_resource = 1;
    design.visible = false;
    design.escape_closes = false;
    design.background = RGB(255, 255, 255);
    return design;
}

// Interactive runs end with 0 whatever happened, as they always have.
int ExitCodeFor(velmora::uninstall::UninstallResult result, bool silent) {
    using velmora::uninstall::UninstallResult;
    if (!silent || result != UninstallResult::kSomethingRemained)
        return velmora::flow::kExitSucceeded;
    return velmora::flow::kExitSomethingRemained;
}

const char* ResultName(velmora::uninstall::UninstallResult result) {
    using velmora::uninstall::UninstallResult;
    switch (result) {
        case UninstallResult::kRemoved:
            return "removed";
        case UninstallResult::kNotInstalled:
            return "not installed: nothing to remove";
        case UninstallResult::kDeclined:
            return "declined: nothing removed";
        case UninstallResult::kSomethingRemained:
            return "something remained";
    }
    return "unknown";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace velmora;
    // A helper copy started to delete the uninstaller's file after its end
    // takes arguments of its own, which no user ever types.
    if (uninstall::RunDeletionHelperIfAsked()) return 0;
    const flow::CommandLine command_line = deploy::ReadCommandLine(flow::Program::kUninstaller);
    frame::StartRuntime();
    frame::AddExitCleanup(uninstall::ReleaseRecordedDrive);
    deploy::BeginRun(flow::Program::kUninstaller, command_line);
    ui::BasicWindow window(UninstallerWindowDesign());
    window.Bind(ui::kWindowItself, ui::EventKind::kCreated,
                [&command_line](const ui::EventArgs&) -> std::optional<bool> {
                    uninstall::UninstallResult result =
                        uninstall::RunUninstall(command_line.silent);
                    deploy::Log(std::string("result: ") + ResultName(result));
                    deploy::EndRun(ExitCodeFor(result, command_line.silent));
                });
    if (!window.Load()) RaiseRuntimeError(kErrorWithMessage, 0, 0, "载入启动窗口失败");
    frame::EndProgram(frame::RunMessageLoop());
}
