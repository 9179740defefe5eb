// The installer window as the user meets it, built in this process from
// its real design: geometry, texts, fonts, cursor, the drive box, the QR
// picture, the frame's routing of presses and keys to bound routines, the
// keyboard's way to the install command, what a screen reader reads
// (oleacc), high-contrast colours, and the whole layout following a change
// of the screen's DPI.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "ui/frame.h"
#include "ui/installer_window.h"
#include "ui/window.h"

namespace {

using velmora::ui::EventArgs;
using velmora::ui::InstallerWindow;

RECT ClientRectOfChild(HWND parent, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::wstring Wide(const char* gbk) {
    wchar_t out[512] = {};
    MultiByteToWideChar(936, 0, gbk, -1, out, 512);
    return out;
}

// One element as a screen reader reads it.
struct Read {
    LONG role = 0;
    std::wstring name, value, description, action;
    LONG state = 0;
};

std::wstring Take(BSTR text) {
    std::wstring out = text ? text : L"";
    SysFreeString(text);
    return out;
}

Read ReadElement(IAccessible* object) {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    Read read;
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) read.role = role.lVal;
    if (SUCCEEDED(object->get_accState(self, &state)) && state.vt == VT_I4) read.state = state.lVal;
    BSTR text = nullptr;
    object->get_accName(self, &text);
    read.name = Take(text);
    text = nullptr;
    object->get_accValue(self, &text);
    read.value = Take(text);
    text = nullptr;
    object->get_accDescription(self, &text);
    read.description = Take(text);
    text = nullptr;
    object->get_accDefaultAction(self, &text);
    read.action = Take(text);
    return read;
}

std::string Text(HWND window) {
    char buffer[512] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

int FontHeight(HWND unit) {
    auto font = reinterpret_cast<HFONT>(SendMessageA(unit, WM_GETFONT, 0, 0));
    LOGFONTA logical = {};
    if (!font || !GetObjectA(font, sizeof logical, &logical)) return 0;
    return logical.lfHeight;
}

std::vector<std::string> DriveEntries(HWND box) {
    std::vector<std::string> entries;
    LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[256] = {};
        SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.emplace_back(text);
    }
    return entries;
}

class InstallerWindowTest : public testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<InstallerWindow>();
        window_->OnInstallPressed([this](const EventArgs& args) -> std::optional<bool> {
            presses_.push_back(args);
            return std::nullopt;
        });
        ASSERT_TRUE(window_->Load());
        UpdateWindow(window_->Handle());
        velmora::frame::DispatchPendingMessages();
    }
    void TearDown() override {
        window_.reset();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND Unit(const char* name) {
        return window_->Window().UnitHandle(window_->Window().UnitIndex(name));
    }

    std::unique_ptr<InstallerWindow> window_;
    std::vector<EventArgs> presses_;  // presses, keys and default actions alike
};

TEST_F(InstallerWindowTest, WindowHasTheDesignedFrameSizeTitleAndPlace) {
    HWND window = window_->Handle();
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, 392);
    EXPECT_EQ(outer.bottom - outer.top, 250);
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 392) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 250) / 2);
    EXPECT_EQ(Text(window), "Velmora商城客户端安装程序");
    LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_NE(SendMessageA(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageA(window, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(InstallerWindowTest, UnitsSitWhereTheDesignPutsThem) {
    struct Expected {
        const char* name;
        RECT box;  // left, top, right, bottom in client coordinates
        const char* text;
    };
    const Expected units[] = {
        {"标签2", {24, 160, 296, 184}, "iOS请在App Store中搜索“Velmora”安装！"},
        {"标签1", {160, 72, 352, 96}, "安卓端请扫描左侧二维码下载安装！"},
        {"图片框1", {16, 24, 144, 152}, ""},
        {"透明标签1", {288, 192, 336, 220}, "安装"},
        {"透明标签5", {115, 200, 232, 216}, "\\Velmora商城"},
        {"透明标签4", {11, 200, 72, 216}, "安装目录："},
    };
    for (const Expected& unit : units) {
        SCOPED_TRACE(unit.name);
        HWND handle = Unit(unit.name);
        ASSERT_NE(handle, nullptr);
        RECT r = ClientRectOfChild(window_->Handle(), handle);
        EXPECT_EQ(r.left, unit.box.left);
        EXPECT_EQ(r.top, unit.box.top);
        EXPECT_EQ(r.right, unit.box.right);
        EXPECT_EQ(r.bottom, unit.box.bottom);
        EXPECT_EQ(Text(handle), unit.text);
        EXPECT_TRUE(IsWindowVisible(handle));
    }
    HWND drive_box = Unit("驱动器框1");
    RECT r = ClientRectOfChild(window_->Handle(), drive_box);
    EXPECT_EQ(r.left, 75);
    EXPECT_EQ(r.top, 198);
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_TRUE(GetWindowLongA(drive_box, GWL_STYLE) & WS_TABSTOP);
    EXPECT_EQ(GetWindowLongA(drive_box, GWL_STYLE) & 0x3, CBS_DROPDOWNLIST);
    EXPECT_EQ(Unit("ZIP压缩1"), nullptr) << "the ZIP unit is never a window";
    EXPECT_TRUE(GetWindowLongA(Unit("透明标签1"), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
}

TEST_F(InstallerWindowTest, InstallLabelIsBoldUnderlinedSongTiWithAHandCursor) {
    HWND label = Unit("透明标签1");
    auto font = reinterpret_cast<HFONT>(SendMessageA(label, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTA logical = {};
    ASSERT_TRUE(GetObjectA(font, sizeof logical, &logical));
    EXPECT_STREQ(logical.lfFaceName, "宋体");
    EXPECT_EQ(logical.lfHeight, -21);
    EXPECT_EQ(logical.lfWeight, 700);
    EXPECT_TRUE(logical.lfUnderline);
    EXPECT_EQ(logical.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(logical.lfQuality, PROOF_QUALITY);

    SendMessageA(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_HAND));
    HWND hint = Unit("标签1");
    SendMessageA(hint, WM_SETCURSOR, reinterpret_cast<WPARAM>(hint),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(InstallerWindowTest, QrPictureIsDrawnInItsBox) {
    HWND picture = Unit("图片框1");
    RedrawWindow(picture, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(picture);
    int dark = 0, light = 0;
    for (int y = 4; y < 124; y += 3) {
        for (int x = 4; x < 124; x += 3) {
            COLORREF c = GetPixel(dc, x, y);
            if (c == CLR_INVALID) continue;
            int level = GetRValue(c) + GetGValue(c) + GetBValue(c);
            if (level < 200) ++dark;
            if (level > 600) ++light;
        }
    }
    ReleaseDC(picture, dc);
    EXPECT_GT(dark, 100) << "no dark modules: the picture is blank";
    EXPECT_GT(light, 100) << "no light modules: the picture is not a QR code";
}

TEST_F(InstallerWindowTest, DriveBoxListsOnlyFixedDrivesAndReadsAndSetsTheLetter) {
    HWND box = Unit("驱动器框1");
    std::vector<std::string> entries = DriveEntries(box);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].substr(0, 11), "C: （硬盘）");
    EXPECT_EQ(entries[1].substr(0, 11), "D: （硬盘）");
    for (const std::string& entry : entries) {
        EXPECT_NE(entry[0], 'E') << "a removable drive is listed";
        EXPECT_NE(entry[0], 'Z') << "a network drive is listed";
    }

    window_->SetDriveLetter("d:");
    EXPECT_EQ(window_->DriveLetter(), "D");
    EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), 1);

    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    window_->SetDriveLetter("Q");  // not listed: nothing selected
    EXPECT_EQ(SendMessageA(box, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(window_->DriveLetter(), std::string(1, static_cast<char>(toupper(current[0]))));

    // The user's choice becomes the letter.
    SendMessageA(box, CB_SETCURSEL, 0, 0);
    SendMessageA(window_->Handle(), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(window_->DriveLetter(), "C");
}

TEST_F(InstallerWindowTest, PressOnTheInstallLabelReachesTheRoutineAndOthersDoNot) {
    for (const char* other : {"标签1", "标签2", "透明标签4", "透明标签5", "图片框1"}) {
        PostMessageA(Unit(other), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    }
    PostMessageA(window_->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    velmora::frame::DispatchPendingMessages();
    EXPECT_TRUE(presses_.empty());

    PostMessageA(Unit("透明标签1"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 9));
    velmora::frame::DispatchPendingMessages();
    ASSERT_EQ(presses_.size(), 1u);
    EXPECT_EQ(presses_[0].x, 7);
    EXPECT_EQ(presses_[0].y, 9);
    EXPECT_EQ(presses_[0].key_state, 0);
}

TEST_F(InstallerWindowTest, PressCarriesTheKeyStateMask) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE held[256];
    memcpy(held, keys, sizeof held);
    held[VK_CONTROL] = 0x80;
    held[VK_MENU] = 0x80;
    SetKeyboardState(held);
    PostMessageA(Unit("透明标签1"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 2));
    velmora::frame::DispatchPendingMessages();
    SetKeyboardState(keys);
    ASSERT_EQ(presses_.size(), 1u);
    EXPECT_EQ(presses_[0].key_state, 1 | 4) << "Ctrl and Alt held";
}

// Keys as the frame's loop receives them from the focused window.
void Key(HWND target, WPARAM key, bool repeat = false) {
    PostMessageA(target, WM_KEYDOWN, key, repeat ? 0x40000001 : 1);
    PostMessageA(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
    velmora::frame::DispatchPendingMessages();
}

void HoldShift(bool held) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = held ? 0x80 : 0;
    SetKeyboardState(keys);
}

TEST_F(InstallerWindowTest, TabAndShiftTabCycleTheDriveBoxAndTheInstallCommand) {
    HWND box = Unit("驱动器框1");
    HWND label = Unit("透明标签1");
    EXPECT_TRUE(GetWindowLongA(label, GWL_STYLE) & WS_TABSTOP);
    SetFocus(window_->Handle());
    struct Step {
        bool shift;
        HWND expected;
    };
    // From the window itself Tab reaches the drive box first; the command
    // comes after it, and Shift+Tab goes back.
    const Step steps[] = {{false, box}, {false, label}, {false, box},
                          {true, label}, {true, box},   {true, label}};
    for (const Step& step : steps) {
        HoldShift(step.shift);
        Key(GetFocus(), VK_TAB);
        HoldShift(false);
        EXPECT_EQ(GetFocus(), step.expected) << (step.shift ? "Shift+Tab" : "Tab");
    }
    EXPECT_TRUE(presses_.empty()) << "moving the focus ran the command";
}

TEST_F(InstallerWindowTest, EnterAndSpaceOnTheFocusedCommandRunItOncePerPress) {
    HWND label = Unit("透明标签1");
    SetFocus(label);
    Key(label, VK_RETURN);
    EXPECT_EQ(presses_.size(), 1u);
    Key(label, VK_SPACE);
    EXPECT_EQ(presses_.size(), 2u);
    Key(label, VK_RETURN, true);  // the key held down: its repeats
    Key(label, VK_SPACE, true);
    EXPECT_EQ(presses_.size(), 2u) << "a held key ran the command again";
    Key(label, 'A');
    EXPECT_EQ(presses_.size(), 2u);
}

TEST_F(InstallerWindowTest, EnterOnTheDriveBoxDoesNothingAndEscapeStillCloses) {
    HWND box = Unit("驱动器框1");
    SetFocus(box);
    Key(box, VK_RETURN);
    Key(box, VK_SPACE);
    EXPECT_EQ(presses_.size(), 0u);
    EXPECT_NE(window_->Handle(), nullptr);
    SetFocus(Unit("透明标签1"));
    Key(Unit("透明标签1"), VK_ESCAPE);
    EXPECT_EQ(presses_.size(), 0u);
    EXPECT_EQ(window_->Handle(), nullptr) << "Esc on the command did not close the window";
}

// The pixels of a unit as it is painted now.
std::vector<COLORREF> Pixels(HWND unit) {
    RedrawWindow(unit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    RECT box;
    GetClientRect(unit, &box);
    HDC dc = GetDC(unit);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < box.bottom; ++y) {
        for (int x = 0; x < box.right; ++x) pixels.push_back(GetPixel(dc, x, y));
    }
    ReleaseDC(unit, dc);
    return pixels;
}

TEST_F(InstallerWindowTest, TheFocusedCommandShowsAFocusCueThatGoesWithTheFocus) {
    HWND label = Unit("透明标签1");
    SetFocus(window_->Handle());
    std::vector<COLORREF> unfocused = Pixels(label);
    SetFocus(label);
    std::vector<COLORREF> focused = Pixels(label);
    ASSERT_EQ(focused.size(), unfocused.size());
    size_t differing = 0;
    for (size_t i = 0; i < focused.size(); ++i) differing += focused[i] != unfocused[i];
    EXPECT_GT(differing, 40u) << "no focus cue drawn round the command";
    SetFocus(Unit("驱动器框1"));
    EXPECT_EQ(Pixels(label), unfocused) << "the cue stayed after the focus left";
}

TEST_F(InstallerWindowTest, AfterAMessageBoxTheFocusIsBackOnTheCommand) {
    HWND label = Unit("透明标签1");
    SetForegroundWindow(window_->Handle());
    SetFocus(label);
    // What the window gets while a box of the run is in front and after it.
    SendMessageA(window_->Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
    SetFocus(nullptr);
    SendMessageA(window_->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), label);
}

TEST_F(InstallerWindowTest, EscapeClosesTheWindowEvenFromTheDriveBox) {
    HWND box = Unit("驱动器框1");
    SetFocus(box);
    PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 0);
    velmora::frame::DispatchPendingMessages();
    EXPECT_EQ(window_->Handle(), nullptr);
}

TEST_F(InstallerWindowTest, CloseQueryCanRefuseTheClose) {
    bool allow = false;
    window_->OnCloseQuery([&allow](const EventArgs&) -> std::optional<bool> { return allow; });
    SendMessageA(window_->Handle(), WM_CLOSE, 0, 0);
    ASSERT_NE(window_->Handle(), nullptr);
    allow = true;
    SendMessageA(window_->Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window_->Handle(), nullptr);
}

// The colours of a high-contrast theme for this session (Wine cannot
// switch high contrast itself on: the window is told through its seam),
// undone when the test ends.
class HighContrastTheme {
public:
    HighContrastTheme() {
        for (size_t i = 0; i < std::size(kElements); ++i) before_[i] = GetSysColor(kElements[i]);
        const COLORREF theme[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 0)};
        SetSysColors(static_cast<int>(std::size(kElements)), kElements, theme);
    }
    ~HighContrastTheme() {
        SetSysColors(static_cast<int>(std::size(kElements)), kElements, before_);
        velmora::ui::OverrideHighContrastReader(nullptr);
    }
    static void Switch(HWND window, bool on) {
        velmora::ui::OverrideHighContrastReader(on ? &On : &Off);
        SendMessageA(window, WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }

private:
    static bool On() { return true; }
    static bool Off() { return false; }
    static constexpr int kElements[] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_HOTLIGHT};
    COLORREF before_[3];
};

TEST_F(InstallerWindowTest, HighContrastPaintsWithTheThemesColoursAndFollowsTheSetting) {
    HighContrastTheme theme;
    HWND window = window_->Handle();
    HWND label = Unit("透明标签1");
    auto background = [window] {
        HDC dc = GetDC(window);
        COLORREF c = GetPixel(dc, 4, 4);  // no unit covers it
        ReleaseDC(window, dc);
        return c;
    };
    auto has = [](const std::vector<COLORREF>& pixels, COLORREF wanted) {
        return std::find(pixels.begin(), pixels.end(), wanted) != pixels.end();
    };

    HighContrastTheme::Switch(window, true);
    EXPECT_EQ(background(), RGB(0, 0, 0)) << "the theme's window colour";
    std::vector<COLORREF> ink = Pixels(label);
    EXPECT_TRUE(has(ink, RGB(255, 255, 0))) << "the command is not in the theme's link colour";
    EXPECT_FALSE(has(ink, RGB(128, 0, 0))) << "the design's dark red stayed";
    EXPECT_TRUE(has(Pixels(Unit("标签1")), RGB(255, 255, 255))) << "hint not in the text colour";
    // The QR code keeps black modules on white inside a frame of the
    // theme's text colour.
    std::vector<COLORREF> qr = Pixels(Unit("图片框1"));
    EXPECT_EQ(qr.front(), RGB(255, 255, 255)) << "no frame in the theme's text colour";
    size_t black = std::count(qr.begin(), qr.end(), RGB(0, 0, 0));
    EXPECT_GT(black, qr.size() / 5) << "the QR code lost its black modules";

    // Switched off again: the design's look comes back.
    HighContrastTheme::Switch(window, false);
    EXPECT_EQ(background(), RGB(255, 255, 255));
    ink = Pixels(label);
    EXPECT_FALSE(has(ink, RGB(255, 255, 0)));
    EXPECT_TRUE(std::any_of(ink.begin(), ink.end(), [](COLORREF c) {
        return GetRValue(c) > 60 && GetRValue(c) > GetGValue(c) + 40;
    })) << "the design's dark red did not come back";
}

// The window through oleacc, as a screen reader reads it: the client area
// named by the title, its children in reading order with their roles,
// names, values and descriptions, and the install command's default action
// running the same routine as a press.
class ScreenReaderTest : public InstallerWindowTest {
protected:
    void SetUp() override {
        // As in the programs, where the frame initialises OLE at start-up.
        OleInitialize(nullptr);
        InstallerWindowTest::SetUp();
        ASSERT_HRESULT_SUCCEEDED(AccessibleObjectFromWindow(
            window_->Handle(), static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
            reinterpret_cast<void**>(&window_object_)));
        LONG count = 0;
        ASSERT_HRESULT_SUCCEEDED(window_object_->get_accChildCount(&count));
        std::vector<VARIANT> found(static_cast<size_t>(count));
        LONG obtained = 0;
        ASSERT_HRESULT_SUCCEEDED(
            AccessibleChildren(window_object_, 0, count, found.data(), &obtained));
        for (LONG i = 0; i < obtained; ++i) {
            IAccessible* child = nullptr;
            if (found[i].vt == VT_DISPATCH && found[i].pdispVal)
                found[i].pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&child));
            VariantClear(&found[i]);
            children_.push_back(child);
        }
    }
    void TearDown() override {
        for (IAccessible* child : children_) {
            if (child) child->Release();
        }
        if (window_object_) window_object_->Release();
        InstallerWindowTest::TearDown();
        OleUninitialize();
    }
    IAccessible* Child(const char* name) {
        for (IAccessible* child : children_) {
            if (child && ReadElement(child).name == Wide(name)) return child;
        }
        ADD_FAILURE() << "no child named " << name;
        return nullptr;
    }

    IAccessible* window_object_ = nullptr;
    std::vector<IAccessible*> children_;
};

TEST_F(ScreenReaderTest, ReadsEveryUnitInReadingOrderWithItsRole) {
    Read window = ReadElement(window_object_);
    EXPECT_EQ(window.role, ROLE_SYSTEM_CLIENT);
    EXPECT_EQ(window.name, Wide("Velmora商城客户端安装程序"));

    HWND box = Unit("驱动器框1");
    window_->SetDriveLetter("D");
    wchar_t entry[256] = {};
    SendMessageW(box, CB_GETLBTEXT, SendMessageW(box, CB_GETCURSEL, 0, 0),
                 reinterpret_cast<LPARAM>(entry));
    struct Expected {
        LONG role;
        const char* name;
        std::wstring value;
        const char* description;
        const char* action;
    };
    const Expected expected[] = {
        {ROLE_SYSTEM_GRAPHIC, "安卓客户端下载二维码", L"",
         "https://download.example.invalid/velmora/android", ""},
        {ROLE_SYSTEM_STATICTEXT, "安卓端请扫描左侧二维码下载安装！", L"", "", ""},
        {ROLE_SYSTEM_STATICTEXT, "iOS请在App Store中搜索“Velmora”安装！", L"", "", ""},
        {ROLE_SYSTEM_STATICTEXT, "安装目录：", L"", "", ""},
        {ROLE_SYSTEM_COMBOBOX, "安装目录：", entry, "", nullptr},
        {ROLE_SYSTEM_STATICTEXT, "\\Velmora商城", L"", "", ""},
        {ROLE_SYSTEM_PUSHBUTTON, "安装", L"", "", "按下"},
    };
    ASSERT_EQ(children_.size(), std::size(expected));
    EXPECT_EQ(std::wstring(entry).substr(0, 2), L"D:");
    for (size_t i = 0; i < children_.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(children_[i], nullptr) << "a child without an object of its own";
        Read read = ReadElement(children_[i]);
        EXPECT_EQ(read.role, expected[i].role);
        EXPECT_EQ(read.name, Wide(expected[i].name));
        EXPECT_EQ(read.value, expected[i].value);
        EXPECT_EQ(read.description, Wide(expected[i].description));
        if (expected[i].action) {
            EXPECT_EQ(read.action, Wide(expected[i].action));
        }
        IDispatch* parent = nullptr;
        EXPECT_HRESULT_SUCCEEDED(children_[i]->get_accParent(&parent));
        EXPECT_NE(parent, nullptr);
        if (parent) parent->Release();
    }
}

TEST_F(ScreenReaderTest, EachUnitWindowAnswersWithTheSameReading) {
    // A reader that follows the focus asks the focused window itself.
    for (const char* unit : {"透明标签1", "驱动器框1", "图片框1"}) {
        SCOPED_TRACE(unit);
        IAccessible* object = nullptr;
        ASSERT_HRESULT_SUCCEEDED(AccessibleObjectFromWindow(
            Unit(unit), static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
            reinterpret_cast<void**>(&object)));
        Read direct = ReadElement(object);
        object->Release();
        HWND window = nullptr;
        Read listed;
        for (IAccessible* child : children_) {
            if (child && SUCCEEDED(WindowFromAccessibleObject(child, &window)) &&
                window == Unit(unit))
                listed = ReadElement(child);
        }
        EXPECT_EQ(direct.role, listed.role);
        EXPECT_EQ(direct.name, listed.name);
        EXPECT_NE(direct.role, ROLE_SYSTEM_CLIENT) << "read as a bare client area";
    }
}

TEST_F(ScreenReaderTest, TheCommandsStateFollowsTheFocusAndItsDefaultActionRunsIt) {
    IAccessible* command = Child("安装");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(ReadElement(command).state & STATE_SYSTEM_FOCUSABLE);
    EXPECT_FALSE(ReadElement(command).state & STATE_SYSTEM_FOCUSED);
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    ASSERT_HRESULT_SUCCEEDED(command->accSelect(SELFLAG_TAKEFOCUS, self));
    EXPECT_EQ(GetFocus(), Unit("透明标签1"));
    EXPECT_TRUE(ReadElement(command).state & STATE_SYSTEM_FOCUSED);

    // The action runs from the message loop, not inside the reader's call.
    ASSERT_HRESULT_SUCCEEDED(command->accDoDefaultAction(self));
    EXPECT_TRUE(presses_.empty());
    velmora::frame::DispatchPendingMessages();
    EXPECT_EQ(presses_.size(), 1u);
    // Static text has no action to run.
    EXPECT_HRESULT_FAILED(Child("安装目录：")->accDoDefaultAction(self));
}

TEST_F(ScreenReaderTest, TheDriveBoxValueFollowsTheChoice) {
    IAccessible* box = nullptr;
    for (IAccessible* child : children_) {
        if (child && ReadElement(child).role == ROLE_SYSTEM_COMBOBOX) box = child;
    }
    ASSERT_NE(box, nullptr);
    window_->SetDriveLetter("C");
    EXPECT_EQ(ReadElement(box).value.substr(0, 2), L"C:");
    window_->SetDriveLetter("Q");  // not listed: nothing chosen
    EXPECT_EQ(ReadElement(box).value, L"");
}

// Focus moves are announced as EVENT_OBJECT_FOCUS for the window that got
// it, whoever raises them (Windows does for every window; the units do).
std::vector<HWND> g_focus_events;
void CALLBACK RecordFocus(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                          DWORD) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF) g_focus_events.push_back(window);
}

TEST_F(ScreenReaderTest, FocusChangesRaiseTheFocusEvent) {
    g_focus_events.clear();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr,
                                         RecordFocus, GetCurrentProcessId(), 0,
                                         WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    SetFocus(window_->Handle());
    Key(window_->Handle(), VK_TAB);
    Key(GetFocus(), VK_TAB);
    MSG message;
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(10);
    }
    UnhookWinEvent(hook);
    auto seen = [](HWND window) {
        return std::find(g_focus_events.begin(), g_focus_events.end(), window) != g_focus_events.end();
    };
    EXPECT_TRUE(seen(Unit("驱动器框1")));
    EXPECT_TRUE(seen(Unit("透明标签1")));
}

// A move to a screen of another DPI, as Windows announces it to a program
// that declares per-monitor awareness: everything follows the new DPI,
// and back at 96 DPI the window is the design again.
TEST_F(InstallerWindowTest, DpiChangeScalesUnitsFontsAndTheClientArea) {
    struct Expected {
        int dpi;
        RECT label;  // the install label in client coordinates
        int label_font, folder_font;
        SIZE client;
        RECT drive_box;  // left, top, right of the drive box
    };
    const Expected steps[] = {
        {144, {432, 288, 504, 330}, -32, -18, {579, 338}, {113, 297, 173, 0}},
        {192, {576, 384, 672, 440}, -42, -24, {772, 450}, {150, 396, 230, 0}},
        {96, {288, 192, 336, 220}, -21, -12, {386, 225}, {75, 198, 115, 0}},
    };
    HWND window = window_->Handle();
    for (const Expected& step : steps) {
        SCOPED_TRACE(step.dpi);
        RECT suggested = {40, 30, 40 + 392 * step.dpi / 96, 30 + 250 * step.dpi / 96};
        SendMessageA(window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(step.dpi, step.dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT r = ClientRectOfChild(window, Unit("透明标签1"));
        EXPECT_EQ(r.left, step.label.left);
        EXPECT_EQ(r.top, step.label.top);
        EXPECT_EQ(r.right, step.label.right);
        EXPECT_EQ(r.bottom, step.label.bottom);
        r = ClientRectOfChild(window, Unit("驱动器框1"));
        EXPECT_EQ(r.left, step.drive_box.left);
        EXPECT_EQ(r.top, step.drive_box.top);
        EXPECT_EQ(r.right, step.drive_box.right);
        EXPECT_EQ(FontHeight(Unit("透明标签1")), step.label_font);
        EXPECT_EQ(FontHeight(Unit("透明标签5")), step.folder_font);
        EXPECT_EQ(FontHeight(Unit("驱动器框1")), step.folder_font);
        RECT client;
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, step.client.cx);
        EXPECT_EQ(client.bottom, step.client.cy);
        RECT outer;
        GetWindowRect(window, &outer);
        EXPECT_EQ(outer.left, 40) << "not where the system suggested";
        EXPECT_EQ(outer.top, 30);
    }
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, 392);
    EXPECT_EQ(outer.bottom - outer.top, 250);
}

TEST_F(InstallerWindowTest, AtAnotherDpiTheQrCodeHasOnlyBlackAndWhitePixels) {
    // At 96 DPI the picture is smoothed into its 128-pixel box; at 144 DPI
    // its modules are whole pixels, and the margin is the quiet zone's white.
    RECT suggested = {0, 0, 588, 375};
    SendMessageA(window_->Handle(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    HWND picture = Unit("图片框1");
    RedrawWindow(picture, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT box;
    GetClientRect(picture, &box);
    ASSERT_EQ(box.right, 192);
    HDC dc = GetDC(picture);
    int black = 0, white = 0, other = 0;
    for (int y = 0; y < box.bottom; ++y) {
        for (int x = 0; x < box.right; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            if (c == RGB(0, 0, 0)) ++black;
            else if (c == RGB(255, 255, 255)) ++white;
            else ++other;
        }
    }
    ReleaseDC(picture, dc);
    EXPECT_GT(black, 192 * 192 / 5);
    EXPECT_GT(white, 192 * 192 / 5);
    EXPECT_EQ(other, 0) << "smoothed modules or a grey margin";
}

TEST_F(InstallerWindowTest, ScaledSizeAskedBeforeADpiChangeIsTheClientAreasAtThatDpi) {
    // Windows asks this before WM_DPICHANGED; the answer becomes the
    // suggested rectangle. At 96 DPI it is the design's outer size.
    SIZE size = {};
    ASSERT_TRUE(SendMessageA(window_->Handle(), 0x02E4 /* WM_GETDPISCALEDSIZE */, 96,
                             reinterpret_cast<LPARAM>(&size)));
    EXPECT_EQ(size.cx, 392);
    EXPECT_EQ(size.cy, 250);
    ASSERT_TRUE(SendMessageA(window_->Handle(), 0x02E4, 192, reinterpret_cast<LPARAM>(&size)));
    EXPECT_GE(size.cx, 772 + 6) << "the client area would not fit";
    EXPECT_GE(size.cy, 450 + 25);
}

}  // namespace
