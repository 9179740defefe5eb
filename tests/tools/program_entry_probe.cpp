// Built with the shipped programs' own entry point instead of the MinGW
// start-up code: shows that static objects are constructed before WinMain
// runs and that WinMain receives what the C run-time used to hand it (the
// module, no previous instance, the command line after the program's name,
// the initial show command), and that msvcrt's formatting works without
// the start-up code.
#include <windows.h>

#include <cstdio>

namespace {

// Dynamic initialisation: the value is only known at run time.
const DWORD g_constructed_at = GetTickCount() | 1;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
    char line[512];
    const int length = std::snprintf(
        line, sizeof line, "constructed=%d instance=%d previous=%d arguments=[%s] show=%d\n",
        g_constructed_at != 0, instance == GetModuleHandleA(nullptr), previous != nullptr,
        arguments, show);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written,
              nullptr);
    return 0;
}
