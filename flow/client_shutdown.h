// Stopping running copies of the client before their files are touched.
#pragma once

#include <vector>

#include "services/process.h"
#include "services/text.h"

namespace velmora::flow {

// True for the image names of the client's four programs, ignoring the
// case of ASCII letters only; no substring or prefix match.
bool IsClientProcessName(const Text& process_name);

// The hidden command that ends one process: cmd running the termination
// tool, named by its full path in the system folder, for that process id.
Text TerminationCommand(int process_id);

// The install roots whose clients a run stops: the selected drive's and,
// when an installation is recorded, the recorded drive's (once when both
// are the same).
std::vector<Text> ClientInstallRoots(const Text& selected_drive, const Text& recorded_drive);

// A running client that is being asked to end, and the termination
// commands started for it.
struct StoppingClient {
    ProcessHandle process;
    std::vector<ProcessHandle> commands;
    bool ended_directly = false;
};

// Finds, in one snapshot, every client process of this session whose
// image lies in one of `install_roots`, and starts two hidden termination
// commands for each, aimed at its process id alone; a program of the same
// name elsewhere is never touched. A client whose commands cannot be
// started is ended directly.
std::vector<StoppingClient> StartStoppingClients(const std::vector<Text>& install_roots);

// Waits until every client has ended, at most `limit_ms`; a client whose
// termination commands have ended without ending it (a command interpreter
// that refuses to run them, say) is ended directly. With
// `keep_window_alive` the window's messages are handled meanwhile. Returns
// at once for an empty list; true when every client ended.
bool WaitForClientsToEnd(std::vector<StoppingClient>& clients, int limit_ms,
                         bool keep_window_alive);

// Longest wait for the stopped clients to end before their files are
// touched.
constexpr int kClientEndWaitMs = 10000;

// The installer's shutdown: the commands above, then a wait that keeps the
// window alive until the clients have ended, at most kClientEndWaitMs; no
// wait when no client runs. True when every client found has ended.
bool StopRunningClients(const std::vector<Text>& install_roots);

}  // namespace velmora::flow
