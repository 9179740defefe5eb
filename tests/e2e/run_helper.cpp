// Plays the other programs around an install run in end-to-end tests.
//
//   run_helper hold PATH          opens PATH with no sharing, prints "held"
//                                 and keeps it open until its input ends
//   run_helper ask TITLE MS       sends WM_QUERYENDSESSION to the visible
//                                 window titled TITLE with SendMessageTimeout
//                                 and prints "answered=0|1 result=R ms=T"
//   run_helper end TITLE MS       sends WM_ENDSESSION (the session ends) the
//                                 same way and prints the same
//   run_helper key-access KEY SDDL  sets the access list of HKCU\KEY, for
//                                 example "D:(A;;KR;;;WD)" (read only)
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct FindRequest {
    std::wstring title;
    HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM context) {
    auto* request = reinterpret_cast<FindRequest*>(context);
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    if (!IsWindowVisible(window) || request->title != text) return TRUE;
    request->found = window;
    return FALSE;
}

int Hold(const wchar_t* path) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("failed=%lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    // Until the test closes our input.
    char buffer[64];
    DWORD got = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
    return 0;
}

int Send(const wchar_t* title, UINT message, WPARAM wparam, DWORD timeout_ms) {
    FindRequest request{title, nullptr};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&request));
    if (!request.found) {
        std::printf("nowindow\n");
        return 1;
    }
    DWORD_PTR result = 0;
    const DWORD start = GetTickCount();
    const LRESULT answered = SendMessageTimeoutW(request.found, message, wparam, 0,
                                                 SMTO_ABORTIFHUNG, timeout_ms, &result);
    std::printf("answered=%d result=%lu ms=%lu\n", answered ? 1 : 0,
                static_cast<unsigned long>(result), GetTickCount() - start);
    return 0;
}

int SetKeyAccess(const wchar_t* key_name, const wchar_t* sddl) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_name, 0, WRITE_DAC | READ_CONTROL, &key) !=
        ERROR_SUCCESS) {
        std::printf("failed=open\n");
        return 1;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    LONG result = ERROR_INVALID_PARAMETER;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                             nullptr)) {
        result = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
        LocalFree(descriptor);
    }
    RegCloseKey(key);
    std::printf("result=%ld\n", result);
    return result == ERROR_SUCCESS ? 0 : 1;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc == 3 && std::wstring(argv[1]) == L"hold") return Hold(argv[2]);
    if (argv && argc == 4 && std::wstring(argv[1]) == L"ask")
        return Send(argv[2], WM_QUERYENDSESSION, 0, std::wcstoul(argv[3], nullptr, 10));
    if (argv && argc == 4 && std::wstring(argv[1]) == L"end")
        return Send(argv[2], WM_ENDSESSION, TRUE, std::wcstoul(argv[3], nullptr, 10));
    if (argv && argc == 4 && std::wstring(argv[1]) == L"key-access")
        return SetKeyAccess(argv[2], argv[3]);
    std::fprintf(
        stderr,
        "usage: run_helper hold PATH | ask TITLE MS | end TITLE MS | key-access KEY SDDL\n");
    return 2;
}
