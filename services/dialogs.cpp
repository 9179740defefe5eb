#include "services/dialogs.h"

#include "services/product_text.h"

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
    // Shown through the wide function, so the box reads the same on a
    // system whose ANSI code page is not 936.
    const std::wstring caption = ProductTextToWide(title ? *title : Text(kDefaultTitle));
    return MapButton(MessageBoxW(owner.value_or(nullptr), ProductTextToWide(message).c_str(),
                                 caption.c_str(), style));
}

}  // namespace velmora
