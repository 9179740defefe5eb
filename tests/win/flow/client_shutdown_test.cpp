// Stopping the running clients: which image names match, which processes
// are asked to end (a client of this session in an install root, never a
// program of the same name elsewhere), the termination commands, the
// direct ending when the commands do not work, and the wait that follows.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "flow/client_shutdown.h"
#include "services/process.h"
#include "services/shell.h"
#include "tests/win/test_args.h"

namespace {

using velmora::Text;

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
std::vector<int>& Terminated() {
    static std::vector<int> terminated;
    return terminated;
}

bool RecordAndStart(const Text& application, const Text& command_line, bool wait, int show) {
    Recorded().push_back({application, command_line, wait, show});
    return true;
}
bool RecordAndRefuse(const Text& application, const Text& command_line, bool wait, int show) {
    Recorded().push_back({application, command_line, wait, show});
    return false;
}
bool RecordTermination(int process_id) {
    Terminated().push_back(process_id);
    return false;  // the process refuses to end
}

int g_dispatches = 0;
void CountingDispatcher() { ++g_dispatches; }

// Seams set for one test and restored after it.
class Seams {
public:
    Seams(velmora::CommandRunner runner, velmora::ProcessTerminator terminator) {
        Recorded().clear();
        Terminated().clear();
        g_dispatches = 0;
        velmora::SetCommandRunnerForTesting(runner);
        velmora::SetProcessTerminatorForTesting(terminator);
        velmora::SetPendingMessageDispatcher(CountingDispatcher);
    }
    ~Seams() {
        velmora::SetCommandRunnerForTesting(nullptr);
        velmora::SetProcessTerminatorForTesting(nullptr);
        velmora::SetPendingMessageDispatcher(nullptr);
    }
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;
};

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

TEST(ClientInstallRoots, SelectedAndRecordedOnce) {
    using velmora::flow::ClientInstallRoots;
    EXPECT_EQ(ClientInstallRoots("D", "shibai"), std::vector<Text>{"D:\\Velmora商城"});
    EXPECT_EQ(ClientInstallRoots("D", "D"), std::vector<Text>{"D:\\Velmora商城"});
    EXPECT_EQ(ClientInstallRoots("D", "C"),
              (std::vector<Text>{"D:\\Velmora商城", "C:\\Velmora商城"}));
    EXPECT_EQ(ClientInstallRoots("D", ""), std::vector<Text>{"D:\\Velmora商城"});
}

std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Runs a copy of the demo client as `folder`\`name` until the test ends.
class RunningClient {
public:
    RunningClient(const std::string& folder, const std::string& name) {
        CreateDirectoryA(folder.c_str(), nullptr);
        path_ = folder + "\\" + name;
        CopyFileA(velmora::test::Args()[0].c_str(), path_.c_str(), FALSE);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string command = "\"" + path_ + "\"";
        started_ = CreateProcessA(path_.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                  nullptr, nullptr, &startup, &info_);
        if (started_) WaitForInputIdle(info_.hProcess, 5000);
    }
    ~RunningClient() {
        if (!started_) return;
        TerminateProcess(info_.hProcess, 0);
        WaitForSingleObject(info_.hProcess, 5000);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
        DeleteFileA(path_.c_str());
    }
    RunningClient(const RunningClient&) = delete;
    RunningClient& operator=(const RunningClient&) = delete;

    bool started() const { return started_; }
    int Id() const { return static_cast<int>(info_.dwProcessId); }
    bool Running() const {
        return started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
    }
    bool EndsWithin(DWORD ms) const {
        return WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0;
    }

private:
    std::string path_;
    bool started_ = false;
    PROCESS_INFORMATION info_ = {};
};

// Three clients in an install root (one of them twice) and a helper there
// with a name of its own, and programs that must be left alone: a
// client's name in another folder or in a folder whose name begins like
// the root's.
class ShutdownTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(velmora::test::Args().size(), 2u);
        const std::string base = Backslashed(velmora::test::Args()[1]);
        CreateDirectoryA(base.c_str(), nullptr);
        root_ = base + "\\root";
        for (const char* name : {"TradeClient.exe", "TradeClient.exe", "LIVEUPDATE.EXE",
                                 "iorbqarn.exe", "TradeClient2.exe"})
            clients_.push_back(std::make_unique<RunningClient>(root_, name));
        strangers_.push_back(std::make_unique<RunningClient>(base + "\\elsewhere", "LiveUpdate.exe"));
        // A folder whose name begins like the root's is another folder.
        strangers_.push_back(std::make_unique<RunningClient>(root_ + "-copy", "TradeClient.exe"));
        for (const auto& running : clients_) ASSERT_TRUE(running->Running());
        for (const auto& running : strangers_) ASSERT_TRUE(running->Running());
    }

    std::vector<Text> Roots() const { return {"C:\\nowhere", root_}; }

    void ExpectStrangersRun() const {
        for (const auto& stranger : strangers_) EXPECT_TRUE(stranger->Running());
    }

    std::string root_;
    std::vector<std::unique_ptr<RunningClient>> clients_;
    std::vector<std::unique_ptr<RunningClient>> strangers_;
};

TEST_F(ShutdownTest, TwoHiddenCommandsForEachClientAimedAtItsIdWithTheToolsFullPath) {
    Seams seams(RecordAndStart, RecordTermination);
    std::vector<velmora::flow::StoppingClient> stopping =
        velmora::flow::StartStoppingClients(Roots());

    const Text system = velmora::GetSpecialFolder(velmora::kSystemFolder);
    std::vector<std::string> lines;
    for (const Started& started : Recorded()) {
        lines.push_back(started.command_line);
        EXPECT_FALSE(started.wait);
        EXPECT_EQ(started.show_value, SW_HIDE);
        EXPECT_EQ(_stricmp(started.application.c_str(), (system + "cmd.exe").c_str()), 0)
            << started.application;
    }
    ASSERT_EQ(stopping.size(), clients_.size());
    ASSERT_EQ(lines.size(), 2 * clients_.size()) << "a command for a program that is no client";
    for (const auto& client : clients_) {
        std::string line = "cmd /d /c " + system + "taskkill.exe /pid " +
                           std::to_string(client->Id()) + " /f";
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 2) << line;
    }
    EXPECT_TRUE(Terminated().empty()) << "ended directly although the commands started";
}

TEST_F(ShutdownTest, NoClientRunningMeansNoWait) {
    Seams seams(RecordAndStart, RecordTermination);
    velmora::flow::StopRunningClients({"C:\\nowhere", root_ + "\\empty"});
    EXPECT_TRUE(Recorded().empty());
    EXPECT_EQ(g_dispatches, 0) << "the run waited although no client runs";
    ExpectStrangersRun();
}

// For real: cmd and taskkill of the prefix end the clients, and the run
// goes on once they have ended, long before the limit.
TEST_F(ShutdownTest, RunGoesOnAsSoonAsTheClientsHaveEnded) {
    DWORD start = GetTickCount();
    velmora::flow::StopRunningClients(Roots());
    DWORD took = GetTickCount() - start;
    for (const auto& client : clients_) EXPECT_FALSE(client->Running());
    EXPECT_LT(took, static_cast<DWORD>(velmora::flow::kClientEndWaitMs) - 2000);
    ExpectStrangersRun();
}

// A command interpreter that cannot be started, or that ends without
// running the tool: the clients are ended directly, by id.
TEST_F(ShutdownTest, ClientsAreEndedDirectlyWhenTheCommandsDoNotWork) {
    struct Case {
        const char* label;
        velmora::CommandRunner runner;
    } cases[] = {{"not started", RecordAndRefuse}, {"started, did nothing", RecordAndStart}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (&c != &cases[0]) SetUp();  // the case before ended its clients
        Seams seams(c.runner, nullptr);
        velmora::flow::StopRunningClients(Roots());
        for (const auto& client : clients_) EXPECT_FALSE(client->Running());
        ExpectStrangersRun();
        clients_.clear();
        strangers_.clear();
    }
}

// A client that cannot be ended: the wait keeps the window alive and ends
// at the limit; the run then goes on (its unpacking meets the held files).
TEST_F(ShutdownTest, ClientThatRefusesToEndIsWaitedForUpToTheLimit) {
    Seams seams(RecordAndStart, RecordTermination);
    DWORD start = GetTickCount();
    velmora::flow::StopRunningClients(Roots());
    DWORD took = GetTickCount() - start;
    EXPECT_GE(took, static_cast<DWORD>(velmora::flow::kClientEndWaitMs));
    EXPECT_LT(took, static_cast<DWORD>(velmora::flow::kClientEndWaitMs) + 3000);
    EXPECT_GT(g_dispatches, 100) << "the window was not kept alive during the wait";
    EXPECT_EQ(Terminated().size(), clients_.size());
    for (const auto& client : clients_) EXPECT_TRUE(client->Running());
}

}  // namespace
