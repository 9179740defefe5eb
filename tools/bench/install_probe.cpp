// Times one install run from outside the installer, for
// tools/bench/install-bench.sh: presses the install label of the window
// titled TITLE at client point X,Y, waits for the message box titled
// BOX_TITLE that the installer's own process opens at the end of the run,
// and reads that process's memory counters every few milliseconds while
// it runs and once more when the box is there: the counters of another
// process may give its current value as its peak, so the largest value
// read stands for the peak. The box is left for the caller to answer.
//
// Usage: install_probe TITLE X Y BOX_TITLE [TIMEOUT_MS]
// Prints: seconds=S peak_private=P private_before=R private_at_box=B
// samples=N pid=I (bytes; P is the largest PeakPagefileUsage read, R the
// PagefileUsage (private bytes) read before the press, B the one read when
// the box appeared). PagefileUsage is used rather than PrivateUsage, which
// Wine leaves at 0 for another process. Exits 0 when the box appeared, 1 when it did
// not, 2 on a usage error or when the process cannot be read.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Between two looks for the box; short against a run of seconds, long
// enough not to compete with the installer for the processor.
constexpr DWORD kPollMilliseconds = 5;

struct FindRequest {
    std::wstring title;
    const wchar_t* class_name;  // nullptr: any visible window
    DWORD process_id;           // 0: any process
    HWND found;
};

std::wstring TextOf(HWND window, bool class_name) {
    wchar_t buffer[512] = {};
    if (class_name) GetClassNameW(window, buffer, 512);
    else GetWindowTextW(window, buffer, 512);
    return buffer;
}

BOOL CALLBACK Match(HWND window, LPARAM context) {
    auto* request = reinterpret_cast<FindRequest*>(context);
    if (request->class_name == nullptr && !IsWindowVisible(window)) return TRUE;
    if (request->class_name && TextOf(window, true) != request->class_name) return TRUE;
    if (request->process_id != 0) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != request->process_id) return TRUE;
    }
    if (TextOf(window, false) != request->title) return TRUE;
    request->found = window;
    return FALSE;
}

HWND Find(const std::wstring& title, const wchar_t* class_name, DWORD process_id) {
    FindRequest request{title, class_name, process_id, nullptr};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&request));
    return request.found;
}

bool ReadCounters(HANDLE process, PROCESS_MEMORY_COUNTERS_EX& counters) {
    counters = {};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof counters) != FALSE;
}

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle) CloseHandle(handle);
    }
};

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 5) {
        std::fprintf(stderr, "usage: install_probe TITLE X Y BOX_TITLE [TIMEOUT_MS]\n");
        return 2;
    }
    const std::wstring title = argv[1];
    POINT point{static_cast<LONG>(std::wcstol(argv[2], nullptr, 10)),
                static_cast<LONG>(std::wcstol(argv[3], nullptr, 10))};
    const std::wstring box_title = argv[4];
    const DWORD timeout_ms = argc > 5 ? std::wcstoul(argv[5], nullptr, 10) : 120000;

    HWND window = nullptr;
    for (DWORD waited = 0; !(window = Find(title, nullptr, 0)) && waited < 10000; waited += 50)
        Sleep(50);
    if (!window) {
        std::fprintf(stderr, "install_probe: no window\n");
        return 1;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HandleCloser process{OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid)};
    PROCESS_MEMORY_COUNTERS_EX counters;
    if (!process.handle || !ReadCounters(process.handle, counters)) {
        std::fprintf(stderr, "install_probe: cannot read the installer's counters (%lu)\n",
                     GetLastError());
        return 2;
    }
    SIZE_T peak = counters.PeakPagefileUsage;
    const SIZE_T before = counters.PagefileUsage;

    // The press, as a user's click reaches the label.
    HWND target = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE);
    if (!target) target = window;
    MapWindowPoints(window, target, &point, 1);
    const LPARAM where = MAKELPARAM(point.x, point.y);
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(target, WM_LBUTTONUP, 0, where);

    unsigned samples = 0;
    HWND box = nullptr;
    double seconds = 0;
    for (;;) {
        box = Find(box_title, L"#32770", pid);
        QueryPerformanceCounter(&now);
        seconds = static_cast<double>(now.QuadPart - start.QuadPart) /
                  static_cast<double>(frequency.QuadPart);
        if (ReadCounters(process.handle, counters)) {
            ++samples;
            if (counters.PeakPagefileUsage > peak) peak = counters.PeakPagefileUsage;
        }
        if (box || seconds * 1000.0 > timeout_ms) break;
        Sleep(kPollMilliseconds);
    }
    if (!box) {
        std::fprintf(stderr, "install_probe: no box within %lu ms\n", timeout_ms);
        return 1;
    }
    // The box is found while it is still being built; the counters are
    // read once more when it is shown, just before it is answered.
    for (int i = 0; i < 200 && !IsWindowVisible(box); ++i) Sleep(10);
    SIZE_T at_box = 0;
    if (ReadCounters(process.handle, counters)) {
        ++samples;
        if (counters.PeakPagefileUsage > peak) peak = counters.PeakPagefileUsage;
        at_box = counters.PagefileUsage;
    }
    std::printf(
        "seconds=%.6f peak_private=%lu private_before=%lu private_at_box=%lu samples=%u pid=%lu\n",
        seconds, static_cast<unsigned long>(peak), static_cast<unsigned long>(before),
        static_cast<unsigned long>(at_box), samples, static_cast<unsigned long>(pid));
    return 0;
}
