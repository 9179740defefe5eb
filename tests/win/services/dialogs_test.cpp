// Message boxes shown for real and answered from a second thread: text,
// title, task modality and the mapping of every button.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "services/dialogs.h"
#include "tests/win/services/box_answerer.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

using test::BoxAnswerer;
using test::SeenBox;

// A plain top-level window of this thread, to see what the box does to it.
win32::UniqueWindow MakeWindow() {
    return win32::UniqueWindow(CreateWindowExA(0, "STATIC", "watched", WS_OVERLAPPEDWINDOW, 0, 0,
                                               100, 100, nullptr, nullptr, nullptr, nullptr));
}

TEST(ShowMessageBox, DefaultTitleTextAndTaskModality) {
    win32::UniqueWindow other = MakeWindow();
    ASSERT_TRUE(other);
    BoxAnswerer answerer("信息：", IDOK, other.get());
    int result = ShowMessageBox("恭喜，安装成功！", MB_ICONINFORMATION);
    const SeenBox& seen = answerer.Join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(result, kPressedOk);
    EXPECT_EQ(seen.text, "恭喜，安装成功！");
    // Task-modal: every window of the thread is disabled while it is up.
    EXPECT_FALSE(seen.other_window_enabled);
    EXPECT_TRUE(IsWindowEnabled(other.get()));
}

TEST(ShowMessageBox, SystemModalIsKeptAndNotMadeTaskModal) {
    win32::UniqueWindow other = MakeWindow();
    BoxAnswerer answerer("sys", IDOK, other.get());
    ShowMessageBox("m", MB_SYSTEMMODAL, Text("sys"));
    const SeenBox& seen = answerer.Join();
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.ex_style & WS_EX_TOPMOST);
    EXPECT_TRUE(seen.other_window_enabled);
}

TEST(ShowMessageBox, OwnerIsUsedWhenGiven) {
    win32::UniqueWindow owner = MakeWindow();
    BoxAnswerer answerer("提示：", IDOK);
    ShowMessageBox("抱歉，安装失败！请重新安装！", 0x40, Text("提示："), owner.get());
    const SeenBox& seen = answerer.Join();
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.owner, owner.get());
    EXPECT_EQ(seen.text, "抱歉，安装失败！请重新安装！");
}

TEST(ShowMessageBox, ButtonsMapToResults) {
    struct Case {
        int flags;
        int button;
        int expected;
    } cases[] = {
        {MB_OK, IDOK, kPressedOk},
        {MB_OKCANCEL, IDCANCEL, kPressedCancel},
        {MB_ABORTRETRYIGNORE, IDABORT, kPressedAbort},
        {MB_ABORTRETRYIGNORE, IDRETRY, kPressedRetry},
        {MB_ABORTRETRYIGNORE, IDIGNORE, kPressedIgnore},
        {MB_YESNO | MB_ICONQUESTION, IDYES, kPressedYes},
        {MB_YESNOCANCEL, IDNO, kPressedNo},
    };
    for (const Case& c : cases) {
        BoxAnswerer answerer("重要提示：", c.button);
        int result =
            ShowMessageBox("您确定要卸载 Velmora商城客户端 吗？", c.flags, Text("重要提示："));
        ASSERT_TRUE(answerer.Join().found);
        EXPECT_EQ(result, c.expected) << "button " << c.button;
    }
}

TEST(ShowMessageBox, BoxThatCannotBeShownGivesZero) {
    // An owner that is no window: the box is refused. Should it show all
    // the same, Cancel is pressed, which would give 1.
    BoxAnswerer answerer("refused", IDCANCEL, nullptr, 1000);
    HWND no_window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7FFF0));
    EXPECT_EQ(ShowMessageBox("m", MB_OKCANCEL, Text("refused"), no_window), kPressedOk);
    answerer.Join();
}

}  // namespace
}  // namespace velmora
