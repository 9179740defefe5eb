#include "services/worker.h"

#include <windows.h>

#include "services/win32_handles.h"

namespace velmora {
namespace {

// A wake-up now and then even without messages: a WM_QUIT left in the
// queue is not new input, so the wait could otherwise sleep through it.
constexpr DWORD kLongestSleepMs = 50;

HANDLE g_running_work = nullptr;

DWORD WINAPI RunWork(void* context) {
    (*static_cast<const std::function<void()>*>(context))();
    return 0;
}

}  // namespace

void RunAlongsideMessages(const std::function<void()>& work, void (*dispatch)(),
                          const std::function<void()>& alongside) {
    win32::UniqueHandle thread(
        CreateThread(nullptr, 0, RunWork, const_cast<std::function<void()>*>(&work), 0, nullptr));
    if (!thread) {
        if (alongside) alongside();
        work();
        return;
    }
    g_running_work = thread.get();
    if (alongside) alongside();
    HANDLE handle = thread.get();
    for (;;) {
        const DWORD woken =
            MsgWaitForMultipleObjects(1, &handle, FALSE, kLongestSleepMs, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_FAILED) {
            // The work must still be over before its results are read.
            WaitForSingleObject(handle, INFINITE);
            break;
        }
        if (dispatch) dispatch();
    }
    g_running_work = nullptr;
}

void WaitForRunningWork(int timeout_ms) {
    if (g_running_work) WaitForSingleObject(g_running_work, static_cast<DWORD>(timeout_ms));
}

}  // namespace velmora
