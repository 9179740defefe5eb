// The declared external functions: resolved from the system folder, the
// stack pointer checked after each call, and a missing function reported
// as a run-time error naming the DLL and the function.
#include <windows.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>

#include "services/external_functions.h"
#include "services/runtime_error.h"

namespace velmora {
namespace {

struct Raised {
    int kind = -1;
    std::string message;
};
Raised g_raised;
std::jmp_buf g_back;

[[noreturn]] void RecordAndJumpBack(int kind, int, int, const std::string& message) {
    g_raised = {kind, message};
    std::longjmp(g_back, 1);
}

Raised RaisedResolving(const ExternalFunctionDeclaration& declaration) {
    g_raised = {};
    SetRuntimeErrorHandler(RecordAndJumpBack);
    HMODULE module = nullptr;
    if (setjmp(g_back) == 0) ResolveOrRaise(declaration, &module, 0, __LINE__);
    SetRuntimeErrorHandler(nullptr);
    if (module) FreeLibrary(module);
    return g_raised;
}

TEST(ExternalFunctions, TypedCallsGiveTheSystemsAnswers) {
    const char path[] = "D:\\Velmora\\QX\\iOrbqarn.exe";
    EXPECT_EQ(ExternalPathFindFileName(path), path + 14);
    EXPECT_EQ(ExternalPathFindExtension(path), path + 22);
    char system[MAX_PATH] = {}, expected[MAX_PATH] = {};
    UINT length = ExternalGetSystemDirectory(system, MAX_PATH);
    EXPECT_EQ(length, GetSystemDirectoryA(expected, MAX_PATH));
    EXPECT_STREQ(system, expected);
    char too_small[4] = {};
    EXPECT_GT(ExternalGetWindowsDirectory(too_small, sizeof too_small), sizeof too_small);
    char temp[MAX_PATH] = {};
    EXPECT_GT(ExternalGetTempPath(MAX_PATH, temp), 0u);
    char desktop[MAX_PATH + 1] = {};
    EXPECT_TRUE(ExternalSHGetSpecialFolderPath(desktop, 0x10));
    EXPECT_NE(desktop[0], '\0');
}

TEST(ExternalFunctions, FunctionTwoIsFoundInTheSearchedDlls) {
    HMODULE module = nullptr;
    FARPROC found = ResolveExternalFunction({nullptr, "SHGetSpecialFolderPathA"}, &module);
    ASSERT_NE(found, nullptr);
    char name[MAX_PATH] = {};
    GetModuleFileNameA(module, name, MAX_PATH);
    CharLowerA(name);
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    CharLowerA(system);
    EXPECT_EQ(std::string(name), std::string(system) + "\\shell32.dll");
    FreeLibrary(module);
}

TEST(ExternalFunctions, StackPointerIsCheckedAfterTheCall) {
    FARPROC tick = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount");
    FARPROC system = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemDirectoryA");
    char buffer[MAX_PATH] = {};
    const std::uint32_t right[] = {
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer)), MAX_PATH};
    int moved = 99;
    EXPECT_GT(CallWithStackCheck(system, right, 2, &moved), 0u);
    EXPECT_EQ(moved, 0);
    // Declared with one argument too many: the callee leaves it on the stack.
    const std::uint32_t extra[] = {7};
    CallWithStackCheck(tick, extra, 1, &moved);
    EXPECT_EQ(moved, -4);
    CallWithStackCheck(tick, nullptr, 0, &moved);
    EXPECT_EQ(moved, 0);
}

TEST(ExternalFunctions, MissingFunctionIsReportedWithItsNames) {
    Raised named = RaisedResolving({"kernel32.dll", "VelmoraNoSuchFunction"});
    EXPECT_EQ(named.kind, kErrorWithMessage);
    EXPECT_EQ(named.message,
              "无法找到指定DLL库文件“kernel32.dll”中的输出命令“VelmoraNoSuchFunction”");
    Raised searched = RaisedResolving({nullptr, "VelmoraNoSuchFunction"});
    EXPECT_EQ(searched.message, "无法找到指定DLL库文件中的输出命令“VelmoraNoSuchFunction”");
    Raised no_dll = RaisedResolving({"velmora-no-such.dll", "F"});
    EXPECT_EQ(no_dll.message, "无法找到指定DLL库文件“velmora-no-such.dll”中的输出命令“F”");
}

}  // namespace
}  // namespace velmora
