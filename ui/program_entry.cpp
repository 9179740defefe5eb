// The shipped programs' entry point, in place of the MinGW start-up code.
//
// That start-up code prepares what these programs never use: the C
// library's argument vector and environment, wildcard expansion, stdio
// modes, floating-point exception signals, run-time pseudo-relocations of
// data imported from DLLs, and thread-local storage callbacks. Each program
// calls the C library only for memory and text formatting, which msvcrt.dll
// sets up itself when it is loaded, and ends through ExitProcess
// (frame::EndProgram), so no C library exit processing is due either. What
// remains is what WinMain is promised: the constructors of static objects
// have run, and its four arguments.
#include <windows.h>

#include "services/text.h"

extern "C" void __main();  // runs the static constructors once (libgcc's start-up part)

// Static objects register their destructors here. The programs end through
// ExitProcess, which runs no exit handlers, so there is nothing to keep;
// msvcrt.dll's own atexit would be reached only through an auto-import,
// which the link refuses (-Wl,--disable-auto-import).
extern "C" int atexit(void (*)()) { return 0; }

namespace {

// The command line after the program's name and the blanks that follow
// it, as the C run-time hands it to WinMain (and as the switches are read).
LPSTR ArgumentsAfterProgramName(LPSTR line) {
    line += velmora::ProgramNameLength(line);
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

int InitialShowCommand() {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoA(&startup);
    return (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}

}  // namespace

extern "C" [[noreturn]] void VelmoraProgramEntry() {
    __main();
    int result = WinMain(GetModuleHandleA(nullptr), nullptr,
                         ArgumentsAfterProgramName(GetCommandLineA()), InitialShowCommand());
    ExitProcess(static_cast<UINT>(result));
}
