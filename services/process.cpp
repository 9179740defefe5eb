#include "services/process.h"

#include <windows.h>

#include <algorithm>
#include <utility>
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

// Starts the program; the process handle is kept in `started` when given.
bool CreateHiddenOrShown(const Text& application, const Text& command_line, int show_value,
                         UniqueHandle* process_out, DWORD* id_out) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show_value);
    std::vector<char> writable(command_line.begin(), command_line.end());
    writable.push_back('\0');
    PROCESS_INFORMATION started = {};
    // A hidden console program gets no console window at all: a default
    // terminal other than the console host may not honour SW_HIDE and
    // would flash one.
    const DWORD flags = show_value == SW_HIDE ? CREATE_NO_WINDOW : 0;
    if (!CreateProcessA(application.empty() ? nullptr : application.c_str(), writable.data(),
                        nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &started))
        return false;
    UniqueHandle thread(started.hThread);
    process_out->reset(started.hProcess);
    *id_out = started.dwProcessId;
    return true;
}

bool StartProcess(const Text& application, const Text& command_line, bool wait, int show_value) {
    UniqueHandle process;
    DWORD id = 0;
    if (!CreateHiddenOrShown(application, command_line, show_value, &process, &id)) return false;
    if (wait) {
        WaitForSingleObject(process.get(), INFINITE);
    } else {
        WaitForInputIdle(process.get(), kInputIdleWaitMs);
    }
    return true;
}

bool TerminateById(int process_id) {
    UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process_id)));
    return process && TerminateProcess(process.get(), 1);
}

ProcessTerminator g_terminator = nullptr;

std::wstring Wide(const Text& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// Ordinal comparison of the first `length` characters, ignoring case the
// way the file system does.
bool SameNames(const wchar_t* a, const wchar_t* b, int length) {
    return CompareStringOrdinal(a, length, b, length, TRUE) == CSTR_EQUAL;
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

ProcessHandle::~ProcessHandle() {
    if (handle_) CloseHandle(handle_);
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(other.id_) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

bool ProcessHandle::HasEnded() const {
    return !handle_ || WaitForSingleObject(handle_, 0) != WAIT_TIMEOUT;
}

int ProcessHandle::ExitCode() const {
    DWORD code = 0;
    if (!handle_ || !GetExitCodeProcess(handle_, &code) || code == STILL_ACTIVE) return -1;
    return static_cast<int>(code);
}

ProcessHandle OpenProcessToWatch(int process_id) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 static_cast<DWORD>(process_id));
    return process ? ProcessHandle(process, process_id) : ProcessHandle();
}

int CurrentProcessId() { return static_cast<int>(GetCurrentProcessId()); }

bool InCurrentSession(int process_id) {
    DWORD own = 0, other = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &own) &&
           ProcessIdToSessionId(static_cast<DWORD>(process_id), &other) && own == other;
}

bool ProcessImageIsUnder(const ProcessHandle& process, const std::vector<Text>& folders) {
    if (!process.valid()) return false;
    // Wide names: an ANSI form would give look-alikes for characters the
    // code page cannot show.
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (!QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) return false;
    image.resize(length);
    for (const Text& folder : folders) {
        std::wstring prefix = Wide(folder);
        if (prefix.empty()) continue;
        prefix += L'\\';
        int count = static_cast<int>(prefix.size());
        if (image.size() > prefix.size() && SameNames(image.c_str(), prefix.c_str(), count))
            return true;
    }
    return false;
}

void SetProcessTerminatorForTesting(ProcessTerminator terminator) { g_terminator = terminator; }

bool TerminateProcessDirectly(const ProcessHandle& process) {
    if (process.HasEnded()) return true;
    // The watch handle held meanwhile keeps the id from being reused.
    return (g_terminator ? g_terminator : TerminateById)(process.id());
}

std::optional<ProcessHandle> StartCommandLine(const Text& command_line, int window_mode) {
    Text application = SystemProgramPath(command_line);
    int show_value = ShowValue(window_mode);
    if (g_runner) {
        if (!g_runner(application, command_line, false, show_value)) return std::nullopt;
        return ProcessHandle();
    }
    UniqueHandle process;
    DWORD id = 0;
    if (!CreateHiddenOrShown(application, command_line, show_value, &process, &id))
        return std::nullopt;
    WaitForInputIdle(process.get(), kInputIdleWaitMs);
    return ProcessHandle(process.release(), static_cast<int>(id));
}

unsigned TickCount() { return GetTickCount(); }

void WaitForAnyToEnd(const std::vector<const ProcessHandle*>& processes, int milliseconds,
                     bool keep_window_alive) {
    std::vector<HANDLE> handles;
    for (const ProcessHandle* process : processes) {
        if (process->HasEnded()) return;
        // One slot of the wait is the message queue's.
        if (handles.size() < MAXIMUM_WAIT_OBJECTS - 1) handles.push_back(process->get());
    }
    if (milliseconds <= 0) return;
    DWORD count = static_cast<DWORD>(handles.size());
    HANDLE* first = handles.empty() ? nullptr : handles.data();
    if (!keep_window_alive) {
        if (count > 0) WaitForMultipleObjects(count, first, FALSE, static_cast<DWORD>(milliseconds));
        else Sleep(static_cast<DWORD>(milliseconds));
        return;
    }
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
        DWORD woke = MsgWaitForMultipleObjects(count, first, FALSE, sleep, QS_ALLINPUT);
        if (woke < WAIT_OBJECT_0 + count) return;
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
