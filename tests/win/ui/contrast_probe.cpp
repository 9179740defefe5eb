// The installer's window as a high-contrast theme shows it, for the
// end-to-end screenshot: Wine cannot switch high contrast on (it always
// reports it off), so this program sets the colours of Windows' "High
// Contrast Black" theme for the running session, tells the window through
// its test seam that high contrast is on, and shows it until it is closed.
// The colours are the session's only: they go with the Wine server.
#include <windows.h>

#include "ui/frame.h"
#include "ui/installer_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace velmora;
    frame::StartRuntime();
    const int elements[] = {COLOR_WINDOW,     COLOR_WINDOWTEXT, COLOR_HOTLIGHT, COLOR_BTNFACE,
                            COLOR_BTNTEXT,    COLOR_HIGHLIGHT,  COLOR_HIGHLIGHTTEXT};
    const COLORREF theme[] = {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(255, 255, 0),
                              RGB(0, 0, 0),       RGB(255, 255, 255), RGB(26, 235, 255),
                              RGB(0, 0, 0)};
    COLORREF before[sizeof elements / sizeof elements[0]];
    for (size_t i = 0; i < sizeof elements / sizeof elements[0]; ++i)
        before[i] = GetSysColor(elements[i]);
    SetSysColors(sizeof elements / sizeof elements[0], elements, theme);
    ui::OverrideHighContrastReader([] { return true; });
    ui::InstallerWindow window;
    int code = window.Load() ? frame::RunMessageLoop() : 1;
    SetSysColors(sizeof elements / sizeof elements[0], elements, before);
    frame::EndProgram(code);
}
