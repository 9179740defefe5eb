// WaitWithEvents keeps the thread's window alive: posted messages and
// timers are handled inside the wait, WM_QUIT stays for the loop.
#include <windows.h>

#include <gtest/gtest.h>

#include "services/process.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

constexpr UINT kPing = WM_APP + 1;
int g_pings = 0;
int g_timer_ticks = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kPing) ++g_pings;
    if (message == WM_TIMER) ++g_timer_ticks;
    return DefWindowProcA(window, message, w, l);
}

win32::UniqueWindow MakeCountingWindow() {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = CountingProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "VelmoraWaitTest";
    RegisterClassA(&cls);
    return win32::UniqueWindow(CreateWindowExA(0, "VelmoraWaitTest", "", WS_OVERLAPPED, 0, 0, 10,
                                               10, nullptr, nullptr, cls.hInstance, nullptr));
}

TEST(WaitWithEvents, ZeroOrNegativeReturnsAtOnce) {
    win32::UniqueWindow window = MakeCountingWindow();
    g_pings = 0;
    PostMessageA(window.get(), kPing, 0, 0);
    DWORD start = GetTickCount();
    WaitWithEvents(0);
    WaitWithEvents(-5);
    EXPECT_LT(GetTickCount() - start, 50u);
    EXPECT_EQ(g_pings, 0);  // nothing was dispatched
    MSG drain;
    while (PeekMessageA(&drain, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(WaitWithEvents, DispatchesMessagesAndTimersForTheWholeSpan) {
    win32::UniqueWindow window = MakeCountingWindow();
    g_pings = 0;
    g_timer_ticks = 0;
    PostMessageA(window.get(), kPing, 0, 0);
    SetTimer(window.get(), 1, 50, nullptr);
    DWORD start = GetTickCount();
    WaitWithEvents(400);
    DWORD took = GetTickCount() - start;
    KillTimer(window.get(), 1);
    EXPECT_GE(took, 400u);
    EXPECT_LT(took, 3000u);
    EXPECT_EQ(g_pings, 1);
    EXPECT_GE(g_timer_ticks, 3);
}

TEST(WaitWithEvents, LeavesQuitInTheQueue) {
    PostQuitMessage(3);
    WaitWithEvents(50);
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
}

int g_custom_calls = 0;
void CountingDispatcher() { ++g_custom_calls; }

TEST(WaitWithEvents, UsesTheInstalledDispatcher) {
    g_custom_calls = 0;
    SetPendingMessageDispatcher(CountingDispatcher);
    WaitWithEvents(30);
    SetPendingMessageDispatcher(nullptr);
    EXPECT_GE(g_custom_calls, 2);
}

// Waiting for processes: the window is kept alive as in WaitWithEvents,
// and the wait ends when one of them ends, not at its limit.
TEST(WaitForAnyToEnd, KeepsTheWindowAliveAndEndsWithTheProcess) {
    win32::UniqueWindow window = MakeCountingWindow();
    std::optional<ProcessHandle> short_run =
        StartCommandLine("ping -n 2 127.0.0.1", kWindowHidden);
    std::optional<ProcessHandle> long_run =
        StartCommandLine("ping -n 60 127.0.0.1", kWindowHidden);
    ASSERT_TRUE(short_run && long_run);
    g_pings = 0;
    PostMessageA(window.get(), kPing, 0, 0);
    WaitForAnyToEnd({&*long_run, &*short_run}, 30000, true);
    EXPECT_TRUE(short_run->HasEnded());
    EXPECT_FALSE(long_run->HasEnded()) << "the wait ran to its limit";
    EXPECT_EQ(g_pings, 1);
    TerminateProcessDirectly(*long_run);
}

TEST(WaitForAnyToEnd, WithoutTheWindowNothingIsDispatched) {
    win32::UniqueWindow window = MakeCountingWindow();
    std::optional<ProcessHandle> run = StartCommandLine("cmd /c exit 0", kWindowHidden);
    ASSERT_TRUE(run);
    g_pings = 0;
    PostMessageA(window.get(), kPing, 0, 0);
    WaitForAnyToEnd({&*run}, 10000, false);
    EXPECT_TRUE(run->HasEnded());
    EXPECT_EQ(g_pings, 0);
    MSG drain;
    while (PeekMessageA(&drain, nullptr, 0, 0, PM_REMOVE)) {
    }
}

}  // namespace
}  // namespace velmora
