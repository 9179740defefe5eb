// Keeping the session from ending while the installer does work that must
// not be cut short, and telling that work when the session ends anyway.
#pragma once

#include <windows.h>

#include "services/text.h"

namespace velmora {

// While it lives: the system is told why the session should not end now
// (ShutdownBlockReasonCreate with `reason`), `window` answers a request
// to end the session with a refusal, and when the session ends anyway
// SessionEnding() turns true and `on_ending` runs on the window's thread
// before the window lets the system go on. One guard at a time; a null
// window only gets the flag, which then never turns true.
class SessionEndGuard {
  public:
    using EndingRoutine = void (*)();
    SessionEndGuard(HWND window, const Text& reason, EndingRoutine on_ending);
    ~SessionEndGuard();
    SessionEndGuard(const SessionEndGuard&) = delete;
    SessionEndGuard& operator=(const SessionEndGuard&) = delete;

  private:
    HWND window_;
    bool blocked_ = false;
};

// True once the session has been ended while a guard was alive; may be
// read from any thread.
bool SessionEnding();

}  // namespace velmora
