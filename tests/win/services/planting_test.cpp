// A cmd.exe planted in the program's own folder (this test program's
// folder holds one that leaves a marker file) must never run: the bare
// names "cmd" and "cmd.exe" are started from the system folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/process.h"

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

}  // namespace
}  // namespace velmora
