// Message boxes, always modal to the task.
#pragma once

#include <windows.h>

#include <optional>

#include "services/text.h"

namespace velmora {

// The pressed button as the programs see it.
enum MessageBoxResult : int {
    kPressedOk = 0,  // also anything not listed, and a box that could not be shown
    kPressedCancel = 1,
    kPressedAbort = 2,
    kPressedRetry = 3,
    kPressedIgnore = 4,
    kPressedYes = 5,
    kPressedNo = 6,
};

// Shows `message` with the MessageBox style `flags` (plus MB_TASKMODAL
// unless it asks for MB_SYSTEMMODAL), titled `title` or "信息：", owned by
// `owner` when one is given. Blocks until answered.
int ShowMessageBox(const Text& message, int flags, const std::optional<Text>& title = std::nullopt,
                   std::optional<HWND> owner = std::nullopt);

}  // namespace velmora
