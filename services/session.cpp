#include "services/session.h"

#include "services/product_text.h"

#include <atomic>
#include <string>

namespace velmora {
namespace {

std::atomic<bool> g_session_ending{false};
WNDPROC g_previous_procedure = nullptr;
SessionEndGuard::EndingRoutine g_on_ending = nullptr;

LRESULT CALLBACK GuardedProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            // The reason given at creation is what the system shows the user.
            return FALSE;
        case WM_ENDSESSION:
            if (wparam) {
                g_session_ending = true;
                // The process may be ended as soon as this message returns.
                if (g_on_ending) g_on_ending();
            }
            return 0;
        default:
            return CallWindowProcW(g_previous_procedure, window, message, wparam, lparam);
    }
}

}  // namespace

SessionEndGuard::SessionEndGuard(HWND window, const Text& reason, EndingRoutine on_ending)
    : window_(window) {
    g_session_ending = false;
    if (!window_ || g_previous_procedure) return;
    g_on_ending = on_ending;
    g_previous_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GuardedProcedure)));
    if (!g_previous_procedure) return;
    blocked_ = ShutdownBlockReasonCreate(window_, ProductTextToWide(reason).c_str()) != FALSE;
}

SessionEndGuard::~SessionEndGuard() {
    if (!window_ || !g_previous_procedure) return;
    if (blocked_) ShutdownBlockReasonDestroy(window_);
    // Only our own procedure is taken out again.
    if (GetWindowLongPtrW(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&GuardedProcedure))
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous_procedure));
    g_previous_procedure = nullptr;
    g_on_ending = nullptr;
}

bool SessionEnding() { return g_session_ending; }

}  // namespace velmora
