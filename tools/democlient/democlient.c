/* Stand-in for the four client programs of the demo payload. It behaves
 * like a running client as far as the installer is concerned: it keeps
 * its image file open by running, and runs until it is ended. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
{
    MSG message;
    (void)instance; (void)previous; (void)command_line; (void)show;
    /* A message queue makes the program "idle for input" like a GUI client. */
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
