// Stopping the running clients: which image names match, and exactly two
// hidden termination commands for every running client process, with the
// interpreter taken from the system folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow/client_shutdown.h"
#include "services/process.h"
#include "tests/win/test_args.h"

namespace {

struct Started {
    std::string application;
    std::string command_line;
    bool wait;
    int show_value;
};

std::vector<Started>& Recorded() {
    static std::vector<Started> recorded;
    return recorded;
}

bool Record(const velmora::Text& application, const velmora::Text& command_line, bool wait,
            int show_value) {
    Recorded().push_back({application, command_line, wait, show_value});
    return true;
}

TEST(ClientProcessName, MatchesTheFourNamesIgnoringOnlyAsciiCase) {
    struct Case {
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"LiveUpdate.exe", true},   {"LIVEUPDATE.EXE", true},    {"liveupdate.exe", true},
        {"LoginWindow.exe", true},  {"TRADECLIENT.EXE", true},   {"iorbqarn.exe", true},
        {"iOrbqarn.exe", true},     {"xLiveUpdate.exe", false},  {"LiveUpdate.exe2", false},
        {"LiveUpdate", false},      {"TradeClient.ex", false},   {"", false},
        {"Trade Client.exe", false}, {"TradeClient_exe", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(velmora::flow::IsClientProcessName(c.name), c.matches) << c.name;
    }
}

// Runs a copy of the demo client under `image_name` until the test ends.
class RunningClient {
public:
    RunningClient(const std::string& client, const std::string& folder, const std::string& name) {
        path_ = folder + "\\" + name;
        CopyFileA(client.c_str(), path_.c_str(), FALSE);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string command = "\"" + path_ + "\"";
        CreateProcessA(path_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info_);
        WaitForInputIdle(info_.hProcess, 5000);
    }
    ~RunningClient() {
        TerminateProcess(info_.hProcess, 0);
        WaitForSingleObject(info_.hProcess, 5000);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
        DeleteFileA(path_.c_str());
    }
    DWORD Id() const { return info_.dwProcessId; }

private:
    std::string path_;
    PROCESS_INFORMATION info_ = {};
};

TEST(StopRunningClients, TwoHiddenTerminationCommandsPerRunningClient) {
    ASSERT_GE(velmora::test::Args().size(), 2u);
    const std::string& client = velmora::test::Args()[0];
    const std::string& folder = velmora::test::Args()[1];
    CreateDirectoryA(folder.c_str(), nullptr);
    RunningClient trade(client, folder, "TradeClient.exe");
    RunningClient second_trade(client, folder, "TradeClient.exe");  // a second copy
    RunningClient updater(client, folder, "LIVEUPDATE.EXE");
    RunningClient quote(client, folder, "iorbqarn.exe");
    RunningClient stranger(client, folder, "TradeClient2.exe");

    Recorded().clear();
    velmora::SetCommandRunnerForTesting(Record);
    std::vector<int> stopping = velmora::flow::StartClientTerminationCommands();
    velmora::SetCommandRunnerForTesting(nullptr);

    std::vector<std::string> lines;
    for (const Started& started : Recorded()) {
        lines.push_back(started.command_line);
        EXPECT_FALSE(started.wait);
        EXPECT_EQ(started.show_value, SW_HIDE);
        char system_folder[MAX_PATH];
        GetSystemDirectoryA(system_folder, MAX_PATH);
        EXPECT_EQ(_stricmp(started.application.c_str(),
                           (std::string(system_folder) + "\\cmd.exe").c_str()),
                  0)
            << started.application;
    }
    auto count = [&lines](const std::string& line) {
        return std::count(lines.begin(), lines.end(), line);
    };
    // Each process gets its own pair, named as the snapshot lists it: two
    // running copies of one client give four commands.
    EXPECT_EQ(count("cmd /c taskkill /im TradeClient.exe /f"), 4);
    EXPECT_EQ(count("cmd /c taskkill /im LIVEUPDATE.EXE /f"), 2);
    EXPECT_EQ(count("cmd /c taskkill /im iorbqarn.exe /f"), 2);
    EXPECT_EQ(lines.size(), 8u) << "a command for a process that is no client";
    for (DWORD id : {trade.Id(), second_trade.Id(), updater.Id(), quote.Id()}) {
        EXPECT_NE(std::find(stopping.begin(), stopping.end(), static_cast<int>(id)), stopping.end());
    }
    EXPECT_EQ(std::find(stopping.begin(), stopping.end(), static_cast<int>(stranger.Id())),
              stopping.end());
}

}  // namespace
