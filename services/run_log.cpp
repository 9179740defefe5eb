#include "services/run_log.h"

#include <windows.h>

#include <cstdio>

#include "services/product_text.h"
#include "services/win32_handles.h"

namespace velmora::run_log {
namespace {

win32::UniqueFile& LogFile() {
    static win32::UniqueFile file;
    return file;
}

std::string Convert(const std::wstring& wide, UINT code_page) {
    if (wide.empty()) return {};
    int size = WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                            size, nullptr, nullptr);
    return text;
}

std::string TimeStamp() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return stamp;
}

}  // namespace

bool Open(const std::string& utf8_path) {
    std::wstring path = Utf8ToWide(utf8_path);
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the
    // end, also when another run appends to the same file meanwhile.
    LogFile().reset(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    return IsOpen();
}

bool IsOpen() { return LogFile().valid(); }

void Write(const std::string& utf8_line) {
    if (!IsOpen()) return;
    win32::PreservedLastError keep;
    std::string line = TimeStamp() + "  " + utf8_line + "\r\n";
    DWORD written = 0;
    WriteFile(LogFile().get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string Win32ErrorText(unsigned long error) {
    std::string text = std::to_string(error);
    wchar_t* message = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0)
        length =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0 || !message) return text;
    std::wstring described(message, length);
    LocalFree(message);
    while (!described.empty() &&
           (described.back() == L'\r' || described.back() == L'\n' || described.back() == L' '))
        described.pop_back();
    return text + " (" + WideToUtf8(described) + ")";
}

std::string AnsiToUtf8(const Text& text) { return Convert(CodePageToWide(CP_ACP, text), CP_UTF8); }
Text Utf8ToAnsi(const std::string& text) { return Convert(CodePageToWide(CP_UTF8, text), CP_ACP); }
std::wstring Utf8ToWide(const std::string& text) { return CodePageToWide(CP_UTF8, text); }
std::string WideToUtf8(const std::wstring& text) { return Convert(text, CP_UTF8); }

std::string ProgramCommandLine() { return WideToUtf8(GetCommandLineW()); }

}  // namespace velmora::run_log
