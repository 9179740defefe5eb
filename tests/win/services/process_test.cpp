// Starting command lines and listing processes, for real and through the
// command-runner seam.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/process.h"
#include "services/shell.h"

namespace velmora {
namespace {

struct Started {
    Text application;
    Text command_line;
    bool wait;
    int show_value;
};
std::vector<Started> g_started;

bool Record(const Text& application, const Text& command_line, bool wait, int show_value) {
    g_started.push_back({application, command_line, wait, show_value});
    return true;
}

class RecordedRunTest : public testing::Test {
  protected:
    void SetUp() override {
        g_started.clear();
        SetCommandRunnerForTesting(Record);
    }
    void TearDown() override { SetCommandRunnerForTesting(nullptr); }
};

TEST_F(RecordedRunTest, WindowModesGiveTheirShowValues) {
    struct Case {
        std::optional<int> mode;
        int show_value;
    } cases[] = {
        {1, SW_HIDE},           {2, SW_SHOWNORMAL},
        {3, SW_SHOWMINIMIZED},  {4, SW_SHOWMAXIMIZED},
        {5, SW_SHOWNOACTIVATE}, {6, SW_MINIMIZE},
        {0, SW_HIDE},           {-5, SW_HIDE},
        {9, SW_MINIMIZE},       {std::nullopt, SW_SHOWNORMAL},
    };
    for (const Case& c : cases) {
        g_started.clear();
        RunCommandLine("cmd /c taskkill /im LiveUpdate.exe /f", false, c.mode);
        ASSERT_EQ(g_started.size(), 1u);
        EXPECT_EQ(g_started[0].show_value, c.show_value) << c.mode.value_or(-99);
        EXPECT_EQ(g_started[0].command_line, "cmd /c taskkill /im LiveUpdate.exe /f");
        EXPECT_FALSE(g_started[0].wait);
    }
}

TEST_F(RecordedRunTest, BareSystemProgramsGetTheirFullPath) {
    Text system_cmd = GetSpecialFolder(kSystemFolder) + "cmd.exe";
    struct Case {
        Text command_line, application;
    } cases[] = {
        {"cmd /c taskkill /im a.exe /f", system_cmd},
        {"cmd.exe /c del /f /a qarnUninstall.exe", system_cmd},
        {"\"cmd\" /c exit", system_cmd},
        {"C:\\elsewhere\\cmd.exe /c exit", ""},
        {".\\cmd.exe /c exit", ""},
        {"velmora-no-such-program /x", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        g_started.clear();
        RunCommandLine(c.command_line, true, 1);
        ASSERT_EQ(g_started.size(), 1u);
        // Paths compare without regard to case, as the file system does.
        EXPECT_EQ(lstrcmpiA(g_started[0].application.c_str(), c.application.c_str()), 0)
            << c.command_line << " -> " << g_started[0].application;
        EXPECT_EQ(g_started[0].command_line, c.command_line);
    }
}

std::string TempFile(const char* name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name + std::to_string(GetCurrentProcessId());
}

TEST(RunCommandLine, WaitReturnsAfterTheProgramEnded) {
    std::string out = TempFile("velmora-run-");
    DeleteFileA(out.c_str());
    EXPECT_TRUE(RunCommandLine("cmd /c echo ran> \"" + out + "\"", true, kWindowHidden));
    EXPECT_NE(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileA(out.c_str());
}

TEST(RunCommandLine, MissingProgramGivesFalse) {
    EXPECT_FALSE(RunCommandLine("velmora-no-such-program.exe /x", false, kWindowHidden));
    EXPECT_FALSE(RunCommandLine("C:\\nowhere\\x.exe", true));
    EXPECT_FALSE(RunCommandLine("", true));
}

TEST(ListProcesses, ListsThisProcessWithItsFields) {
    Array<ProcessRecord> records = ListProcesses();
    ASSERT_GT(records.Count(), 1);
    const ProcessRecord* self = nullptr;
    for (const ProcessRecord& record : records) {
        if (record.process_id == static_cast<int>(GetCurrentProcessId())) self = &record;
    }
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(lstrcmpiA(self->process_name.c_str(), "services_process_test.exe"), 0)
        << self->process_name;
    EXPECT_GE(self->thread_count, 1);
    EXPECT_NE(self->parent_process_id, self->process_id);
}

std::string OwnFolder() {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.rfind('\\'));
}

TEST(ProcessHandle, ImageIsUnderItsFolderOnlyAndTheSessionIsThisOne) {
    ProcessHandle self = OpenProcessToWatch(static_cast<int>(GetCurrentProcessId()));
    ASSERT_TRUE(self.valid());
    EXPECT_FALSE(self.HasEnded());
    EXPECT_TRUE(InCurrentSession(self.id()));
    std::string folder = OwnFolder();
    std::string parent = folder.substr(0, folder.rfind('\\'));
    std::string upper = folder;
    CharUpperA(upper.data());
    struct Case {
        std::vector<Text> folders;
        bool under;
    } cases[] = {
        {{folder}, true},
        {{upper}, true},                     // the file system ignores case
        {{"C:\\nowhere", parent}, true},    // any folder above counts
        {{folder + "\\"}, false},           // roots are given without "\"
        {{folder.substr(0, folder.size() - 1)}, false},  // a shorter name is another folder
        {{folder + "-copy"}, false},
        {{""}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProcessImageIsUnder(self, c.folders), c.under)
            << (c.folders.empty() ? std::string("(none)") : c.folders.back());
    }
    EXPECT_FALSE(ProcessImageIsUnder(ProcessHandle(), {folder}));
}

TEST(ProcessHandle, StartedCommandIsWatchedToItsEnd) {
    std::optional<ProcessHandle> started = StartCommandLine("cmd /c exit 3", kWindowHidden);
    ASSERT_TRUE(started);
    ASSERT_TRUE(started->valid());
    WaitForAnyToEnd({&*started}, 10000, false);
    EXPECT_TRUE(started->HasEnded());
    EXPECT_EQ(started->ExitCode(), 3);
    EXPECT_FALSE(StartCommandLine("velmora-no-such-program.exe", kWindowHidden));
    // A process that is gone cannot be opened; an empty handle counts as ended.
    EXPECT_FALSE(OpenProcessToWatch(started->id() + 0x7FFF0).valid());
    EXPECT_TRUE(ProcessHandle().HasEnded());
}

TEST(ProcessHandle, EndedDirectly) {
    std::optional<ProcessHandle> started =
        StartCommandLine("ping -n 60 127.0.0.1", kWindowHidden);
    ASSERT_TRUE(started && started->valid());
    EXPECT_FALSE(started->HasEnded());
    EXPECT_TRUE(TerminateProcessDirectly(*started));
    WaitForAnyToEnd({&*started}, 5000, false);
    EXPECT_TRUE(started->HasEnded());
}

}  // namespace
}  // namespace velmora
