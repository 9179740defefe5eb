// Long work off the window's thread: the work runs on a thread of its own
// while the calling thread keeps handling its window's messages, so the
// window never stops answering.
#pragma once

#include <functional>

namespace velmora {

// Starts `work` on a new thread, runs `alongside` (if any) on the calling
// thread, then dispatches the calling thread's messages with `dispatch`
// until the work has ended. When no thread can be started, `alongside` and
// then `work` run on the calling thread. Every write of the work is seen
// by the caller once this returns.
void RunAlongsideMessages(const std::function<void()>& work, void (*dispatch)(),
                          const std::function<void()>& alongside = {});

// Waits at most `timeout_ms` for the work started above to end; at once
// when none runs. For a caller that must not return before it ends.
void WaitForRunningWork(int timeout_ms);

}  // namespace velmora
