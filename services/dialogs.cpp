#include "services/dialogs.h"

namespace velmora {
namespace {

constexpr char kDefaultTitle[] = "信息：";

int MapButton(int pressed) {
    switch (pressed) {
        case IDCANCEL:
            return kPressedCancel;
        case IDABORT:
            return kPressedAbort;
        case IDRETRY:
            return kPressedRetry;
        case IDIGNORE:
            return kPressedIgnore;
        case IDYES:
            return kPressedYes;
        case IDNO:
            return kPressedNo;
        default:
            return kPressedOk;
    }
}

}  // namespace

int ShowMessageBox(const Text& message, int flags, const std::optional<Text>& title,
                   std::optional<HWND> owner) {
    UINT style = static_cast<UINT>(flags);
    if (!(style & MB_SYSTEMMODAL)) style |= MB_TASKMODAL;
    const char* caption = title ? title->c_str() : kDefaultTitle;
    return MapButton(MessageBoxA(owner.value_or(nullptr), message.c_str(), caption, style));
}

}  // namespace velmora
