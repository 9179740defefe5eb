#include "flow/client_shutdown.h"

#include "services/process.h"

namespace velmora::flow {
namespace {

constexpr const char* kClientProcessNames[] = {"LiveUpdate.exe", "LoginWindow.exe",
                                               "TradeClient.exe", "iOrbqarn.exe"};
constexpr char kTerminateStart[] = "cmd /c taskkill /im ";
constexpr char kTerminateEnd[] = " /f";
constexpr int kSettleMilliseconds = 2000;

}  // namespace

bool IsClientProcessName(const Text& process_name) {
    Text lowered = ToLowerText(process_name);
    for (const char* client : kClientProcessNames) {
        if (lowered == ToLowerText(client)) return true;
    }
    return false;
}

std::vector<int> StartClientTerminationCommands() {
    std::vector<int> stopping;
    Array<ProcessRecord> processes = ListProcesses();
    int count = processes.Count();
    for (int i = 1; i <= count; ++i) {
        const Text& name = processes.At(i).process_name;
        if (!IsClientProcessName(name)) continue;
        // Twice: the first may meet a client that is still starting up.
        Text command = kTerminateStart + name + kTerminateEnd;
        RunCommandLine(command, false, kWindowHidden);
        RunCommandLine(command, false, kWindowHidden);
        stopping.push_back(processes.At(i).process_id);
    }
    return stopping;
}

void StopRunningClients() {
    StartClientTerminationCommands();
    WaitWithEvents(kSettleMilliseconds);
}

}  // namespace velmora::flow
