// Answers one message box of this process from a second thread: finds it
// by title (class #32770), records what it shows and presses a button.
// When no box with that title appears in time, it closes any box of this
// process, so a test that went wrong never leaves the run hanging.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

namespace velmora::test {

struct SeenBox {
    bool found = false;
    std::string text;  // the message, control 0xFFFF
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND owner = nullptr;
    bool other_window_enabled = true;  // of the window given to watch
};

class BoxAnswerer {
  public:
    // `watched`: a top-level window whose enabled state is recorded while
    // the box is up (MB_TASKMODAL disables the thread's windows).
    // Waits up to `wait_ms` for the box.
    BoxAnswerer(std::string title, int button, HWND watched = nullptr, DWORD wait_ms = 5000)
        : title_(std::move(title)),
          button_(button),
          watched_(watched),
          wait_ms_(wait_ms),
          thread_([this] { Run(); }) {}
    ~BoxAnswerer() { Join(); }

    const SeenBox& Join() {
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

  private:
    struct Search {
        DWORD process;
        HWND found;
    };

    static BOOL CALLBACK AnyBoxOfThisProcess(HWND window, LPARAM context) {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        char cls[64] = {};
        GetClassNameA(window, cls, sizeof cls);
        if (process == search->process && std::string(cls) == "#32770") {
            search->found = window;
            return FALSE;
        }
        return TRUE;
    }

    void Run() {
        constexpr DWORD kPollMs = 50;
        for (DWORD waited = 0; waited < wait_ms_; waited += kPollMs) {
            HWND box = FindWindowA("#32770", title_.c_str());
            if (box && IsWindowVisible(box)) {
                Record(box);
                Press(box, button_);
                return;
            }
            Sleep(kPollMs);
        }
        Search search{GetCurrentProcessId(), nullptr};
        EnumWindows(AnyBoxOfThisProcess, reinterpret_cast<LPARAM>(&search));
        if (search.found) PostMessageA(search.found, WM_CLOSE, 0, 0);
    }

    void Record(HWND box) {
        char text[1024] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        seen_.found = true;
        seen_.text = text;
        seen_.style = static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE));
        seen_.ex_style = static_cast<DWORD>(GetWindowLongA(box, GWL_EXSTYLE));
        seen_.owner = GetWindow(box, GW_OWNER);
        if (watched_) seen_.other_window_enabled = IsWindowEnabled(watched_) != FALSE;
    }

    static void Press(HWND box, int button) {
        HWND control = GetDlgItem(box, button);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                            reinterpret_cast<LPARAM>(control), SMTO_ABORTIFHUNG, 5000, &ignored);
    }

    std::string title_;
    int button_;
    HWND watched_;
    DWORD wait_ms_;
    SeenBox seen_;
    std::thread thread_;
};

}  // namespace velmora::test
