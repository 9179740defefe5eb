#include "services/process.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "services/shell.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

using win32::UniqueHandle;

constexpr DWORD kInputIdleWaitMs = 1000;
// Longest sleep between two looks at the queue while waiting; a message
// that arrives wakes the wait earlier.
constexpr DWORD kLongestSleepMs = 10;
constexpr char kExecutableExtension[] = ".exe";

const int kShowValues[] = {SW_HIDE,          SW_SHOWNORMAL,     SW_SHOWMINIMIZED,
                           SW_SHOWMAXIMIZED, SW_SHOWNOACTIVATE, SW_MINIMIZE};

CommandRunner g_runner = nullptr;

void DispatchPendingMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void (*g_dispatch)() = DispatchPendingMessages;

int ShowValue(std::optional<int> window_mode) {
    int mode =
        std::clamp(window_mode.value_or(kWindowNormal), int{kWindowHidden}, int{kWindowMinimize});
    return kShowValues[mode - kWindowHidden];
}

// The first token of a command line: up to the closing quote when it
// starts with one, else up to the first space or tab.
Text ProgramToken(const Text& command_line) {
    if (!command_line.empty() && command_line[0] == '"') {
        std::size_t close = command_line.find('"', 1);
        return command_line.substr(1, close == Text::npos ? Text::npos : close - 1);
    }
    return command_line.substr(0, command_line.find_first_of(" \t"));
}

bool NamesAFolder(const Text& token) {
    return FindText(token, "\\") > 0 || FindText(token, "/") > 0 || FindText(token, ":") > 0;
}

bool IsFile(const Text& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A bare program name is looked up in the system folder, then the Windows
// folder, by full path: left to the usual search, Windows would try the
// program's own folder first, where anyone can plant a cmd.exe. "" when
// the name is not bare or neither folder holds it (the usual search then).
Text SystemProgramPath(const Text& command_line) {
    Text name = ProgramToken(command_line);
    if (name.empty() || NamesAFolder(name)) return Text();
    if (PathExtension(name).empty()) name += kExecutableExtension;
    for (int folder : {kSystemFolder, kWindowsFolder}) {
        Text prefix = GetSpecialFolder(folder);
        if (!prefix.empty() && IsFile(prefix + name)) return prefix + name;
    }
    return Text();
}

bool StartProcess(const Text& application, const Text& command_line, bool wait, int show_value) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show_value);
    std::vector<char> writable(command_line.begin(), command_line.end());
    writable.push_back('\0');
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(application.empty() ? nullptr : application.c_str(), writable.data(),
                        nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return false;
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    if (wait) {
        WaitForSingleObject(process.get(), INFINITE);
    } else {
        WaitForInputIdle(process.get(), kInputIdleWaitMs);
    }
    return true;
}

ProcessRecord ToRecord(const PROCESSENTRY32& entry) {
    ProcessRecord record;
    record.process_id = static_cast<int>(entry.th32ProcessID);
    record.process_name = entry.szExeFile;
    record.module_id = static_cast<int>(entry.th32ModuleID);
    record.parent_process_id = static_cast<int>(entry.th32ParentProcessID);
    record.base_priority = static_cast<int>(entry.pcPriClassBase);
    record.thread_count = static_cast<int>(entry.cntThreads);
    return record;
}

}  // namespace

void SetCommandRunnerForTesting(CommandRunner runner) { g_runner = runner; }

bool RunCommandLine(const Text& command_line, bool wait, std::optional<int> window_mode) {
    Text application = SystemProgramPath(command_line);
    CommandRunner run = g_runner ? g_runner : StartProcess;
    return run(application, command_line, wait, ShowValue(window_mode));
}

Array<ProcessRecord> ListProcesses() {
    Array<ProcessRecord> records;
    win32::UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return records;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more;
         more = Process32Next(snapshot.get(), &entry)) {
        records.Append(ToRecord(entry));
    }
    return records;
}

void WaitForProcessesToEnd(const std::vector<int>& process_ids, int timeout_ms) {
    DWORD start = GetTickCount();
    for (int id : process_ids) {
        win32::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
        if (!process) continue;
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= static_cast<DWORD>(timeout_ms)) return;
        WaitForSingleObject(process.get(), static_cast<DWORD>(timeout_ms) - elapsed);
    }
}

void SetPendingMessageDispatcher(void (*dispatch)()) {
    g_dispatch = dispatch ? dispatch : DispatchPendingMessages;
}

void WaitWithEvents(int milliseconds) {
    if (milliseconds <= 0) return;
    // Elapsed time, not an end tick: an end tick wraps after 49.7 days of
    // uptime and would end the wait at once.
    DWORD start = GetTickCount();
    DWORD span = static_cast<DWORD>(milliseconds);
    for (;;) {
        g_dispatch();
        g_dispatch();
        DWORD elapsed = GetTickCount() - start;
        if (elapsed > span) return;
        g_dispatch();
        g_dispatch();
        DWORD sleep = std::min<DWORD>(span - elapsed + 1, kLongestSleepMs);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, sleep, QS_ALLINPUT);
    }
}

}  // namespace velmora
