// The program frame shared by the installer and the uninstaller: start-up,
// the exit clean-up list, the message loop with the windows'
// pre-translation, orderly end and the run-time error report.
#pragma once

#include <windows.h>

#include <string>

namespace velmora::frame {

// Start-up before any window exists: restricts DLL loading to the system
// folder, initialises OLE once, makes the program's own folder the
// current directory and installs the run-time error report.
void StartRuntime();

// Routines run, in order of registration, when the program ends normally.
// Adding one that is already listed does nothing.
using CleanupRoutine = void (*)();
void AddExitCleanup(CleanupRoutine routine);

// Runs the message loop while at least one program window exists.
// Returns the exit code carried by WM_QUIT.
int RunMessageLoop();

// Processes the messages already waiting, as the loop would, leaving
// WM_QUIT in the queue. Used by timed waits that keep the window alive.
void DispatchPendingMessages();

// Ends the program: no more events, the clean-up list, OLE released.
[[noreturn]] void EndProgram(int exit_code);

// True while an error is being reported or the program is ending; no
// event reaches the program's routines then.
bool EventsSuspended();

// The run-time error report as a message box; once it is answered the
// program ends with -1, without its clean-up list.
[[noreturn]] void ShowRuntimeErrorAndEnd(int kind, int position, int line,
                                         const std::string& message);

// The text of the run-time error report (ANSI bytes).
std::string RuntimeErrorReportText(int kind, int position, int line, const std::string& message);

// Program windows register themselves so the loop knows when the last
// one is gone and can pre-translate their messages.
class MessageFilter {
public:
    // True when the message was consumed.
    virtual bool PreTranslate(MSG& message) = 0;
    virtual HWND Handle() const = 0;

protected:
    ~MessageFilter() = default;
};
void RegisterProgramWindow(MessageFilter* window);
void UnregisterProgramWindow(MessageFilter* window);

}  // namespace velmora::frame
