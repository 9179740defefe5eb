#include "ui/frame.h"

#include <objbase.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "services/process.h"
#include "services/product_text.h"
#include "services/runtime_error.h"

namespace velmora::frame {
namespace {

struct RuntimeState {
    std::vector<CleanupRoutine> cleanup;
    std::vector<MessageFilter*> windows;
    int suspended = 0;  // raised while reporting an error or ending
    bool loop_started = false;
    bool ole_initialised = false;
};

RuntimeState& State() {
    static RuntimeState state;
    return state;
}

// An installer is usually started from a downloads folder, where anyone
// may drop a DLL named like one Windows loads on the program's behalf.
// Resolve DLLs from the system folder only, where the system offers it.
void RestrictDllSearchToSystemFolder() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (set_default) set_default(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Also drop the current directory from the legacy search order.
    SetDllDirectoryA("");
}

void MakeProgramFolderCurrent() {
    char path[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    // The last backslash ends the folder; the scan is two-byte aware so a
    // trailing byte 0x5C of a Chinese character is not taken for one.
    char* last_separator = nullptr;
    for (char* p = path; *p; p = CharNextA(p)) {
        if (*p == '\\') last_separator = p;
    }
    if (!last_separator) return;
    *last_separator = '\0';
    if (last_separator == path + 2) {  // "C:" needs its backslash to name the root
        last_separator[0] = '\\';
        last_separator[1] = '\0';
    }
    SetCurrentDirectoryA(path);
}

const char* KindMessage(int kind) {
    switch (kind) {
        case kIndexAboveCount: return "数组成员引用下标超出定义范围";
        case kIndexBelowOne: return "数组成员引用下标必须大于等于1";
        case kStackMismatchAfterExternalCall: return "调用DLL命令后发现堆栈错误";
        case kChoiceOutOfRange:
            return "“多项选择”命令的索引值参数小于零或超出了所提供参数表范围";
        default: return nullptr;
    }
}

MessageFilter* WindowOwning(HWND target) {
    for (MessageFilter* window : State().windows) {
        HWND handle = window->Handle();
        if (target == handle || IsChild(handle, target)) return window;
    }
    return nullptr;
}

void ProcessOneMessage(MSG& message) {
    MessageFilter* window = WindowOwning(message.hwnd);
    if (window && window->PreTranslate(message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

void StartRuntime() {
    RestrictDllSearchToSystemFolder();
    GetProcessHeap();
    if (!State().ole_initialised) State().ole_initialised = SUCCEEDED(OleInitialize(nullptr));
    MakeProgramFolderCurrent();
    SetRuntimeErrorHandler(ShowRuntimeErrorAndEnd);
    // Timed waits keep the windows alive through the loop's own message
    // handling, pre-translation included, so that a press or a key during a
    // wait reaches the program's routines as it would outside one.
    SetPendingMessageDispatcher(DispatchPendingMessages);
}

void AddExitCleanup(CleanupRoutine routine) {
    auto& cleanup = State().cleanup;
    if (std::find(cleanup.begin(), cleanup.end(), routine) == cleanup.end())
        cleanup.push_back(routine);
}

bool EventsSuspended() { return State().suspended > 0; }

int RunMessageLoop() {
    State().loop_started = true;
    if (State().windows.empty()) return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) ProcessOneMessage(message);
    return static_cast<int>(message.wParam);
}

void DispatchPendingMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) break;
        ProcessOneMessage(message);
    }
}

void ShowRuntimeErrorAndEnd(int kind, int position, int line, const std::string& message) {
    ++State().suspended;
    std::string text = RuntimeErrorReportText(kind, position, line, message);
    MessageBoxW(nullptr, ProductTextToWide(text).c_str(), ProductTextToWide("错误").c_str(),
                MB_ICONERROR | MB_OK);
    State().cleanup.clear();  // a failed program does not run its clean-up
    EndProgram(-1);
}

void EndProgram(int exit_code) {
    ++State().suspended;
    std::vector<CleanupRoutine> cleanup;
    cleanup.swap(State().cleanup);
    for (CleanupRoutine routine : cleanup) routine();
    if (State().ole_initialised) OleUninitialize();
    ExitProcess(static_cast<UINT>(exit_code));
}

std::string RuntimeErrorReportText(int kind, int position, int line, const std::string& message) {
    std::string text = "运行时出错!\r\n";
    const char* kind_message = KindMessage(kind);
    std::string shown = kind_message ? kind_message : message;
    if (kind != 0) text += "\r\n错误代码：" + std::to_string(kind) + "\r\n";
    if (!shown.empty()) text += "\r\n错误信息：" + shown + "\r\n";
    char where[64];
    std::snprintf(where, sizeof where, "%d, %d", position, line);
    text += "\r\n运行时错误相关信息值(在IDE中打开对应源程序后执行\"运行->到运行时错误相关位置\"菜单功能查看): ";
    text += where;
    text += "\r\n";
    return text;
}

void RegisterProgramWindow(MessageFilter* window) { State().windows.push_back(window); }

void UnregisterProgramWindow(MessageFilter* window) {
    auto& windows = State().windows;
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    if (windows.empty() && State().loop_started) PostQuitMessage(0);
}

}  // namespace velmora::frame
