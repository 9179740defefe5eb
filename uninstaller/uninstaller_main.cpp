// The uninstaller program. It reverses an installation; until its
// sequence lands it starts, finds nothing to do and ends with code 0.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
