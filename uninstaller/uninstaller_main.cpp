// The uninstaller program. Its one window is never shown: the sequence
// runs when the window has been created, and every path ends the program.
#include <windows.h>

#include "services/runtime_error.h"
#include "ui/frame.h"
#include "ui/window.h"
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

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace velmora;
    frame::StartRuntime();
    frame::AddExitCleanup(uninstall::ReleaseRecordedDrive);
    ui::ProgramWindow window(UninstallerWindowDesign());
    window.Bind(ui::kWindowItself, ui::EventKind::kCreated,
                [](const ui::EventArgs&) -> std::optional<bool> { uninstall::RunUninstall(); });
    if (!window.Load()) RaiseRuntimeError(kErrorWithMessage, 0, 0, "载入启动窗口失败");
    frame::EndProgram(frame::RunMessageLoop());
}
