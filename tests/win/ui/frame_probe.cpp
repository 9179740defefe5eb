// A small program on the real frame, for end-to-end tests of what the
// shipped programs cannot be made to do: fail a bounds check, or resolve
// an external function with planted DLLs beside it.
//
//   frame_probe MODE MARKER
//     window        shows a window that Esc closes; the exit clean-up
//                   writes "cleanup" and the current folder to MARKER
//     bounds-below  reads element 0 of a list
//     bounds-above  reads element 2 of a one-element list
//     external      calls SHGetSpecialFolderPathA through the declared
//                   function table, then shows the window
//     naive-load    loads "mpr.dll" by bare name, as an unprotected
//                   program would, then shows the window
#include <windows.h>

#include <string>

#include "services/array.h"
#include "services/external_functions.h"
#include "ui/frame.h"
#include "ui/window.h"

namespace {

std::string g_marker;

void WriteMarker() {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    std::string text = std::string("cleanup\r\n") + folder + "\r\n";
    HANDLE file = CreateFileA(g_marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

velmora::ui::WindowDesign ProbeDesign() {
    velmora::ui::WindowDesign design;
    design.title = "frame probe";
    design.outer_width = 300;
    design.outer_height = 200;
    design.icon_resource = 1;
    design.visible = true;
    design.escape_closes = true;
    design.background = RGB(255, 255, 255);
    design.units = {{velmora::ui::UnitKind::kDriveBox, "box", 10, 10, 60, 20, "", 0,
                     RGB(255, 255, 255), {}, velmora::ui::Align::kLeft, true, true, nullptr, {}}};
    return design;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    if (argc < 3) return 2;
    std::string mode = argv[1];
    g_marker = argv[2];
    // Before the frame restricts the DLL search: what any program would get.
    if (mode == "naive-load") LoadLibraryA("mpr.dll");
    frame::StartRuntime();
    frame::AddExitCleanup(WriteMarker);
    frame::AddExitCleanup(WriteMarker);  // listed once only

    if (mode == "bounds-below") {
        Array<int> list;
        list.Append(7);
        return list.At(0);
    }
    if (mode == "bounds-above") {
        Array<int> list;
        list.Append(7);
        return list.At(2);
    }
    if (mode == "external") {
        char path[MAX_PATH + 2] = {};
        ExternalSHGetSpecialFolderPath(path, 0x10);
    }
    ui::ProgramWindow window(ProbeDesign());
    if (!window.Load()) return 3;
    frame::EndProgram(frame::RunMessageLoop());
}
