// Programs planted in the program's own folder and in the current folder
// of its commands (this test program's folder holds a cmd.exe, a
// taskkill.exe and a ping.exe that leave a marker file) must never run:
// the bare names "cmd" and "cmd.exe" are started from the system folder,
// and the commands name the programs they run by their full paths there.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/client_shutdown.h"
#include "services/process.h"
#include "services/shell.h"
#include "uninstaller/self_delete.h"

namespace velmora {
namespace {

std::string OwnFolder() {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.rfind('\\') + 1);
}

class PlantingTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(GetFileAttributesA((OwnFolder() + "cmd.exe").c_str()), INVALID_FILE_ATTRIBUTES)
            << "the planted cmd.exe is missing beside the test program";
        DeleteFileA(marker_.c_str());
        // cmd's current folder is its caller's: the installer's folder, or
        // the install root for the uninstaller's command.
        SetCurrentDirectoryA(OwnFolder().c_str());
    }
    void TearDown() override { DeleteFileA(marker_.c_str()); }
    bool PlantedRan() const {
        return GetFileAttributesA(marker_.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::string marker_ = OwnFolder() + "planted-ran.txt";
};

// The set-up is sound: started the usual way, the planted program runs.
TEST_F(PlantingTest, UsualSearchWouldRunThePlantedProgram) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    char command[] = "cmd /c exit 0";
    ASSERT_TRUE(CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &started));
    WaitForSingleObject(started.hProcess, 10000);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
    EXPECT_TRUE(PlantedRan());
}

TEST_F(PlantingTest, BareCommandNamesRunFromTheSystemFolder) {
    for (const char* command :
         {"cmd /c exit 0", "cmd.exe /c exit 0", "CMD /c exit 0", "\"cmd.exe\" /c exit 0"}) {
        EXPECT_TRUE(RunCommandLine(command, true, kWindowHidden)) << command;
        EXPECT_FALSE(PlantedRan()) << command;
    }
}

// A process of the system's own ping, to be ended by the termination
// command: the real tool must do that.
class Victim {
public:
    Victim() {
        std::string ping = GetSpecialFolder(kSystemFolder) + "ping.exe";
        std::string command = "\"" + ping + "\" -n 60 127.0.0.1";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started_ = CreateProcessA(ping.c_str(), command.data(), nullptr, nullptr, FALSE,
                                  CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info_);
    }
    ~Victim() {
        if (!started_) return;
        TerminateProcess(info_.hProcess, 0);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    Victim(const Victim&) = delete;
    Victim& operator=(const Victim&) = delete;
    bool started() const { return started_; }
    int Id() const { return static_cast<int>(info_.dwProcessId); }
    bool EndsWithin(DWORD ms) const {
        return WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0;
    }

private:
    bool started_ = false;
    PROCESS_INFORMATION info_ = {};
};

TEST_F(PlantingTest, TerminationToolRunsFromTheSystemFolder) {
    // The set-up is sound: named bare, cmd runs the planted tool.
    EXPECT_TRUE(RunCommandLine("cmd /c taskkill /pid 0 /f", true, kWindowHidden));
    ASSERT_TRUE(PlantedRan());
    DeleteFileA(marker_.c_str());

    Victim victim;
    ASSERT_TRUE(victim.started());
    EXPECT_TRUE(RunCommandLine(flow::TerminationCommand(victim.Id()), true, kWindowHidden));
    EXPECT_FALSE(PlantedRan());
    EXPECT_TRUE(victim.EndsWithin(5000)) << "the real tool did not end the process";
}

TEST_F(PlantingTest, PauseOfTheSelfDeletionRunsFromTheSystemFolder) {
    EXPECT_TRUE(RunCommandLine("cmd /c ping -n 1 127.0.0.1", true, kWindowHidden));
    ASSERT_TRUE(PlantedRan());
    DeleteFileA(marker_.c_str());

    // The uninstaller's file held open: the command pauses between its
    // attempts until it is let go, then deletes it.
    const std::string file = OwnFolder() + "qarnUninstall.exe";
    HANDLE held = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(RunCommandLine(uninstall::SelfDeleteCommand(), false, kWindowHidden));
    Sleep(3000);
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    CloseHandle(held);
    bool deleted = false;
    for (int i = 0; i < 100 && !deleted; ++i) {
        deleted = GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES;
        if (!deleted) Sleep(100);
    }
    EXPECT_TRUE(deleted) << "the command did not go on after its pauses";
    EXPECT_FALSE(PlantedRan());
    DeleteFileA(file.c_str());
}

}  // namespace
}  // namespace velmora
