#include "uninstaller/self_delete.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "services/process.h"
#include "services/shell.h"
#include "services/win32_handles.h"
#include "uninstaller/uninstaller_texts.h"

namespace velmora::uninstall {
namespace {

using win32::UniqueFile;
using win32::UniqueHandle;

// The probe of the command interpreter: it must end with this exit code.
constexpr char kInterpreterProbe[] = "cmd.exe /d /c exit 7";
constexpr int kInterpreterProbeCode = 7;
constexpr int kProbeLimitMs = 10000;
// The helper's wait for the uninstaller's end, then its attempts to delete
// the file, a second apart, as the command makes them.
constexpr DWORD kHelperWaitMs = 60000;
constexpr DWORD kHelperRetryMs = 1000;
constexpr wchar_t kHelperSwitch[] = L"/velmora-delete-after";
constexpr wchar_t kHelperCopyPrefix[] = L"qarnUninstall-";
constexpr wchar_t kHelperCopyExtension[] = L".exe";

// Whether the command interpreter runs commands at all: policy can forbid
// it, and then it starts, refuses and ends. A probe that is still running
// after the limit is a slow interpreter, not a refusing one.
bool InterpreterRunsCommands() {
    std::optional<ProcessHandle> probe = StartCommandLine(kInterpreterProbe, kWindowHidden);
    if (!probe) return false;
    if (!probe->valid()) return true;  // not to be watched: trusted
    WaitForAnyToEnd({&*probe}, kProbeLimitMs, false);
    return !probe->HasEnded() || probe->ExitCode() == kInterpreterProbeCode;
}

std::wstring OwnImagePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::wstring();
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring FileNameOf(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The command names only that file; running under another name, the
// uninstaller leaves its file alone, as the command does.
bool RunsAsUninstallerFile(const std::wstring& own) {
    wchar_t expected[64] = {};
    MultiByteToWideChar(CP_ACP, 0, kUninstallerFileName, -1, expected, 64);
    std::wstring name = FileNameOf(own);
    return CompareStringOrdinal(name.c_str(), -1, expected, -1, TRUE) == CSTR_EQUAL;
}

std::wstring TempFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return std::wstring();
    return std::wstring(folder, length);
}

// The helper: a copy of this program in the temporary folder, which holds
// inherited handles on this process and on this program's file. It waits
// for this process to end and then deletes the file through its handle,
// so it can delete nothing else. The copy is opened delete-on-close, and
// the helper inherits that handle too: the copy goes when the helper ends.
// Needs neither a command interpreter nor administrator rights.
void StartDeletionHelper(const std::wstring& own) {
    std::wstring temp = TempFolder();
    if (temp.empty()) return;
    std::wstring copy =
        temp + kHelperCopyPrefix + std::to_wstring(GetCurrentProcessId()) + kHelperCopyExtension;
    if (!CopyFileW(own.c_str(), copy.c_str(), FALSE)) return;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    UniqueFile copy_file(CreateFileW(copy.c_str(), GENERIC_READ | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited, OPEN_EXISTING,
                                     FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!copy_file) {
        DeleteFileW(copy.c_str());
        return;
    }
    UniqueFile own_file(CreateFileW(own.c_str(), DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inherited, OPEN_EXISTING, 0, nullptr));
    if (!own_file) return;
    UniqueHandle self;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.put(),
                         SYNCHRONIZE, TRUE, 0))
        return;
    std::wstring command = L"\"" + copy + L"\" " + kHelperSwitch + L" " +
                           std::to_wstring(reinterpret_cast<UINT_PTR>(self.get())) + L" " +
                           std::to_wstring(reinterpret_cast<UINT_PTR>(own_file.get()));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        temp.c_str(), &startup, &started))
        return;  // the copy goes with its handle
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}

// A handle value as the uninstaller wrote it: decimal digits only. Read by
// hand: the C library's wide-character number parsing would bring its
// 64-bit division and character classes into the image for this alone.
HANDLE HandleArgument(const wchar_t* text) {
    if (*text == L'\0') return nullptr;
    UINT_PTR value = 0;
    for (const wchar_t* digit = text; *digit != L'\0'; ++digit) {
        if (*digit < L'0' || *digit > L'9') return nullptr;
        UINT_PTR next = static_cast<UINT_PTR>(*digit - L'0');
        if (value > (UINTPTR_MAX - next) / 10) return nullptr;  // too large for a handle
        value = value * 10 + next;
    }
    return reinterpret_cast<HANDLE>(value);
}

// Deletes the file the handle was opened on, unless it is gone already
// (some file systems delete by name when the handle closes, and a new
// file may meanwhile stand under that name).
bool DeleteThroughHandle(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(file, &information)) return true;  // nothing to delete
    if (information.nNumberOfLinks == 0) return true;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

Text SelfDeleteCommand() {
    Text pause = Text(kSelfDeleteIfStillThere) + SystemProgramToken(kSelfDeletePauseProgram) +
                 kSelfDeletePauseArguments;
    Text command = kSelfDeleteStart;
    for (int attempt = 1; attempt < kSelfDeleteAttempts; ++attempt)
        command += kSelfDeleteAttempt + pause;
    return command + kSelfDeleteAttempt;
}

void DeleteOwnFileAfterEnd() {
    // The command is started just before the end, as it always was, so its
    // first attempt usually finds the file released; it is started only
    // when the interpreter has shown that it runs commands.
    if (InterpreterRunsCommands() && StartCommandLine(SelfDeleteCommand(), kWindowHidden))
        return;
    std::wstring own = OwnImagePath();
    if (own.empty() || !RunsAsUninstallerFile(own)) return;
    StartDeletionHelper(own);
}

bool RunDeletionHelperIfAsked() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return false;
    bool asked = count == 4 && std::wcscmp(args[1], kHelperSwitch) == 0;
    HANDLE process = asked ? HandleArgument(args[2]) : nullptr;
    HANDLE file = asked ? HandleArgument(args[3]) : nullptr;
    LocalFree(args);
    if (!asked) return false;
    UniqueHandle uninstaller(process);
    UniqueHandle own_file(file);
    if (uninstaller) WaitForSingleObject(uninstaller.get(), kHelperWaitMs);
    // The image is released a moment after the process has ended.
    for (int attempt = 0; attempt < kSelfDeleteAttempts; ++attempt) {
        if (DeleteThroughHandle(own_file.get())) break;
        Sleep(kHelperRetryMs);
    }
    return true;
}

}  // namespace velmora::uninstall
