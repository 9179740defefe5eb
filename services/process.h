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

// Waits until every process of the list has ended, at most `timeout_ms`
// in all. Ids of processes that are already gone are skipped.
void WaitForProcessesToEnd(const std::vector<int>& process_ids, int timeout_ms);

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

}  // namespace velmora
