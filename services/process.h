// Process services: start a command line, list the running processes, and
// wait while the window keeps handling its messages.
#pragma once

#include <optional>
#include <vector>

#include "services/text.h"

namespace velmora {

// Window modes of RunCommandLine (below 1 counts as 1, above 6 as 6,
// omitted as 2).
enum WindowMode : int {
    kWindowHidden = 1,
    kWindowNormal = 2,
    kWindowMinimized = 3,
    kWindowMaximized = 4,
    kWindowNoActivate = 5,
    kWindowMinimize = 6,
};

// Starts `command_line` unchanged, inheriting nothing but the environment
// and the current folder. A bare program name that the system folder (or
// the Windows folder) holds, such as "cmd" or "cmd.exe", is started from
// there by its full path, never from the program's own folder. With
// `wait`, returns when the process has ended; otherwise after it is idle
// for input (at most a second). False when it cannot be started.
bool RunCommandLine(const Text& command_line, bool wait,
                    std::optional<int> window_mode = std::nullopt);

struct ProcessRecord {
    int process_id = 0;
    Text process_name;
    int module_id = 0;
    int parent_process_id = 0;
    int base_priority = 0;
    int thread_count = 0;
};

// Every process of a snapshot, in snapshot order; empty when no snapshot
// can be taken.
Array<ProcessRecord> ListProcesses();

// Returns after `milliseconds` (at once for 0 or less), dispatching the
// thread's pending window messages meanwhile.
void WaitWithEvents(int milliseconds);

// An open handle on another process, for waiting on its end and reading
// its image path. While it is held, the process's id is not given to any
// other process, so the id keeps naming the process that was checked.
class ProcessHandle {
  public:
    ProcessHandle() = default;
    ProcessHandle(void* handle, int process_id) : handle_(handle), id_(process_id) {}
    ~ProcessHandle();
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;

    bool valid() const { return handle_ != nullptr; }
    void* get() const { return handle_; }
    int id() const { return id_; }
    // True once the process has ended; also for an empty handle, which
    // stands for a process that cannot be watched.
    bool HasEnded() const;
    // The exit code once the process has ended; -1 before, or when unknown.
    int ExitCode() const;

  private:
    void* handle_ = nullptr;
    int id_ = 0;
};

// Opens the process for waiting and for reading its image path; an empty
// handle when it is gone or not open to this user.
ProcessHandle OpenProcessToWatch(int process_id);

// True when the process runs in this process's session.
bool InCurrentSession(int process_id);

// The id of the running program.
int CurrentProcessId();

// True when the process's image lies in one of `folders` (no trailing
// ""), compared on the exact full names, ignoring case as the file
// system does. False when the image path cannot be read.
bool ProcessImageIsUnder(const ProcessHandle& process, const std::vector<Text>& folders);

// Ends the process directly, with exit code 1. False when it cannot be
// ended (for instance it belongs to another user).
bool TerminateProcessDirectly(const ProcessHandle& process);

// Starts `command_line` hidden or in `window_mode` as RunCommandLine does
// without waiting, and keeps the started process to watch. Nothing when
// it cannot be started; through the test seam, an empty handle.
std::optional<ProcessHandle> StartCommandLine(const Text& command_line, int window_mode);

// Milliseconds since the system started, wrapping after 49.7 days: take
// differences only.
unsigned TickCount();

// Returns when one of `processes` has ended or after `milliseconds`,
// whichever comes first. With `keep_window_alive`, the thread's pending
// window messages are dispatched meanwhile, as WaitWithEvents does.
void WaitForAnyToEnd(const std::vector<const ProcessHandle*>& processes, int milliseconds,
                     bool keep_window_alive);

// How pending messages are dispatched during WaitWithEvents; the program
// frame installs its own. nullptr restores the default, which handles
// every waiting message but leaves WM_QUIT in the queue for the loop.
void SetPendingMessageDispatcher(void (*dispatch)());

// Test seam: starts a process instead of CreateProcessA. Receives the
// application path that would be used ("" for the usual search), the
// command line and the show value; returns whether it started.
using CommandRunner = bool (*)(const Text& application, const Text& command_line, bool wait,
                               int show_value);
void SetCommandRunnerForTesting(CommandRunner runner);

// Test seam: ends a process instead of TerminateProcess; receives its id.
using ProcessTerminator = bool (*)(int process_id);
void SetProcessTerminatorForTesting(ProcessTerminator terminator);

}  // namespace velmora
