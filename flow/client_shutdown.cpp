#include "flow/client_shutdown.h"

#include "flow/install_layout.h"
#include "services/shell.h"

namespace velmora::flow {
namespace {

constexpr const char* kClientProcessNames[] = {"LiveUpdate.exe", "LoginWindow.exe",
                                               "TradeClient.exe", "iOrbqarn.exe"};
// The termination tool by its full path (SystemProgramToken), aimed at one
// process id: a program elsewhere that shares a client's name is never hit.
// "/d": no AutoRun commands of the registry run before ours.
constexpr char kTerminateStart[] = "cmd /d /c ";
constexpr char kTerminateTool[] = "taskkill.exe";
constexpr char kTerminateById[] = " /pid ";
constexpr char kTerminateEnd[] = " /f";

// A client of this product: a program of this session whose image lies in
// one of the install roots, whatever its name (a helper a client started
// holds the tree as much as the client does), checked on a handle that is
// kept, so that the id cannot meanwhile name another process. Never this
// program itself, which may have been started from inside the root.
ProcessHandle OpenIfClient(const ProcessRecord& record, const std::vector<Text>& install_roots) {
    if (record.process_id == CurrentProcessId()) return ProcessHandle();
    if (!InCurrentSession(record.process_id)) return ProcessHandle();
    ProcessHandle process = OpenProcessToWatch(record.process_id);
    if (!ProcessImageIsUnder(process, install_roots)) return ProcessHandle();
    return process;
}

bool CommandsHaveEnded(const StoppingClient& client) {
    for (const ProcessHandle& command : client.commands) {
        if (!command.HasEnded()) return false;
    }
    return true;
}

}  // namespace

bool IsClientProcessName(const Text& process_name) {
    Text lowered = ToLowerText(process_name);
    for (const char* client : kClientProcessNames) {
        if (lowered == ToLowerText(client)) return true;
    }
    return false;
}

Text TerminationCommand(int process_id) {
    return kTerminateStart + SystemProgramToken(kTerminateTool) + kTerminateById +
           std::to_string(process_id) + kTerminateEnd;
}

std::vector<Text> ClientInstallRoots(const Text& selected_drive, const Text& recorded_drive) {
    std::vector<Text> roots{selected_drive + kInstallRoot};
    if (recorded_drive != kNotInstalled && !recorded_drive.empty() &&
        recorded_drive != selected_drive)
        roots.push_back(recorded_drive + kInstallRoot);
    return roots;
}

std::vector<StoppingClient> StartStoppingClients(const std::vector<Text>& install_roots) {
    std::vector<StoppingClient> stopping;
    Array<ProcessRecord> processes = ListProcesses();
    int count = processes.Count();
    for (int i = 1; i <= count; ++i) {
        ProcessHandle process = OpenIfClient(processes.At(i), install_roots);
        if (!process.valid()) continue;
        StoppingClient client{std::move(process), {}, false};
        // Twice: the first may meet a client that is still starting up.
        Text command = TerminationCommand(client.process.id());
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::optional<ProcessHandle> started = StartCommandLine(command, kWindowHidden);
            if (started) client.commands.push_back(std::move(*started));
        }
        if (client.commands.empty()) {
            TerminateProcessDirectly(client.process);
            client.ended_directly = true;
        }
        stopping.push_back(std::move(client));
    }
    return stopping;
}

bool WaitForClientsToEnd(std::vector<StoppingClient>& clients, int limit_ms,
                         bool keep_window_alive) {
    const unsigned start = TickCount();
    for (;;) {
        std::vector<const ProcessHandle*> watched;
        for (StoppingClient& client : clients) {
            if (client.process.HasEnded()) continue;
            if (!client.ended_directly && CommandsHaveEnded(client)) {
                // The commands are done and the client still runs: they
                // failed, or were never run. End it directly, once.
                TerminateProcessDirectly(client.process);
                client.ended_directly = true;
            }
            watched.push_back(&client.process);
            for (const ProcessHandle& command : client.commands) {
                if (!command.HasEnded()) watched.push_back(&command);
            }
        }
        if (watched.empty()) return true;
        int elapsed = static_cast<int>(TickCount() - start);
        if (elapsed >= limit_ms) return false;
        WaitForAnyToEnd(watched, limit_ms - elapsed, keep_window_alive);
    }
}

bool StopRunningClients(const std::vector<Text>& install_roots) {
    std::vector<StoppingClient> clients = StartStoppingClients(install_roots);
    return WaitForClientsToEnd(clients, kClientEndWaitMs, true);
}

}  // namespace velmora::flow
