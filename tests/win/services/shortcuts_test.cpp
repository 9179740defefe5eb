// Shortcuts written for real through the Script Host and the shell link
// object, read back with IShellLinkA. The desktop folder is pointed at a
// folder the test owns (its first argument); the files of the test
// "ForLnkinfo" stay there for an independent parser to read afterwards.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "services/com_object.h"
#include "services/files.h"
#include "services/shell.h"
#include "services/shortcuts.h"
#include "services/win32_handles.h"
#include "tests/win/test_args.h"

namespace velmora {
namespace {

class OleEnvironment : public testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};
const testing::Environment* const kOle = testing::AddGlobalTestEnvironment(new OleEnvironment);

struct ReadBack {
    bool loaded = false;
    std::string path, arguments, working_folder, description, icon;
    int icon_index = -1;
    int show = -1;
    WORD hotkey = 0;
};

ReadBack ReadLink(const std::string& file) {
    ReadBack back;
    win32::ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.put_void())))
        return back;
    win32::ComPtr<IPersistFile> persist;
    if (FAILED(link.As(persist, IID_IPersistFile))) return back;
    wchar_t wide[MAX_PATH * 2] = {};
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH * 2);
    if (FAILED(persist->Load(wide, STGM_READ))) return back;
    back.loaded = true;
    char text[1024];
    text[0] = 0;
    link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH);
    back.path = text;
    text[0] = 0;
    link->GetArguments(text, sizeof text);
    back.arguments = text;
    text[0] = 0;
    link->GetWorkingDirectory(text, sizeof text);
    back.working_folder = text;
    text[0] = 0;
    link->GetDescription(text, sizeof text);
    back.description = text;
    text[0] = 0;
    link->GetIconLocation(text, sizeof text, &back.icon_index);
    back.icon = text;
    link->GetHotkey(&back.hotkey);
    // The show command straight from the file's header: Wine's link object
    // does not read it back.
    std::ifstream in(file, std::ios::binary);
    constexpr std::streamoff kShowCommandOffset = 0x3C;
    std::uint32_t show = 0;
    in.seekg(kShowCommandOffset);
    if (in.read(reinterpret_cast<char*>(&show), sizeof show)) back.show = static_cast<int>(show);
    return back;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ShortcutTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GE(test::Args().size(), 1u) << "the desktop folder is expected as argument";
        desktop_ = test::Args()[0] + "\\";
        OverrideSpecialFolder(kDesktopFolder, desktop_);
    }
    void TearDown() override { ClearSpecialFolderOverrides(); }
    std::string desktop_;
};

const Text kQuoteTarget = "D:\\Velmora商城\\QX\\iOrbqarn.exe";

TEST_F(ShortcutTest, DesktopShortcutCarriesEveryField) {
    Text name = "Velmora行情分析系统.lnk";
    ASSERT_TRUE(CreateDesktopShortcut(name, kQuoteTarget, Text("-x 1"),
                                      Text("D:\\Velmora商城\\QX\\orb2000.ico"), 7,
                                      Text("Zephyr行情"), Text("Ctrl+Alt+Q")));
    EXPECT_EQ(name, desktop_ + "Velmora行情分析系统.lnk");
    ReadBack back = ReadLink(name);
    ASSERT_TRUE(back.loaded);
    EXPECT_EQ(back.path, kQuoteTarget);
    EXPECT_EQ(back.working_folder, "D:\\Velmora商城\\QX\\");
    EXPECT_EQ(back.icon, "D:\\Velmora商城\\QX\\orb2000.ico");  // given: no ",0" added
    EXPECT_EQ(back.icon_index, 0);
    EXPECT_EQ(back.description, "Zephyr行情");
    EXPECT_EQ(back.arguments, "-x 1");
    EXPECT_EQ(back.show, 7);
    // The hotkey is set too, but Wine's Script Host does not store it.
}

TEST_F(ShortcutTest, DesktopShortcutDefaults) {
    Text name = "plain";
    ASSERT_TRUE(CreateDesktopShortcut(name, "C:\\tools\\run.exe"));
    EXPECT_EQ(name, desktop_ + "plain.lnk");
    ReadBack back = ReadLink(name);
    ASSERT_TRUE(back.loaded);
    EXPECT_EQ(back.icon, "C:\\tools\\run.exe");  // the target's first icon
    EXPECT_EQ(back.icon_index, 0);
    EXPECT_EQ(back.working_folder, "C:\\tools\\");
    EXPECT_EQ(back.arguments, "");
    EXPECT_EQ(back.description, "");
    EXPECT_EQ(back.show, 0);

    Text bare = "noext";
    ASSERT_TRUE(CreateDesktopShortcut(bare, "C:\\tools\\runner"));
    ReadBack no_extension = ReadLink(bare);
    EXPECT_EQ(lstrcmpiA(no_extension.icon.c_str(), "SHELL32.dll"), 0) << no_extension.icon;
    EXPECT_EQ(no_extension.icon_index, 4);
}

TEST_F(ShortcutTest, DesktopShortcutNames) {
    struct Case {
        Text given, file;
    } cases[] = {
        {"Velmora商城.lnk", "Velmora商城.lnk"},
        {"Upper.LNK", "Upper.LNK"},
        {"sub\\folder\\named.txt", "named.lnk"},
    };
    for (const Case& c : cases) {
        Text name = c.given;
        EXPECT_TRUE(CreateDesktopShortcut(name, "C:\\a\\b.exe")) << c.given;
        EXPECT_EQ(name, desktop_ + c.file);
        EXPECT_TRUE(Exists(desktop_ + c.file)) << c.file;
    }
}

TEST_F(ShortcutTest, TargetWithoutBackslashFailsAfterDeletingTheOldShortcut) {
    Text name = "old.lnk";
    ASSERT_TRUE(CreateDesktopShortcut(name, "C:\\x\\y.exe"));
    ASSERT_TRUE(Exists(name));
    Text again = "old.lnk";
    EXPECT_FALSE(CreateDesktopShortcut(again, "nobackslash.exe"));
    EXPECT_FALSE(Exists(desktop_ + "old.lnk"));
}

TEST_F(ShortcutTest, SecondRunReplacesTheShortcut) {
    Text name = "twice.lnk";
    ASSERT_TRUE(CreateDesktopShortcut(name, "C:\\one\\first.exe"));
    name = "twice.lnk";
    ASSERT_TRUE(CreateDesktopShortcut(name, "C:\\two\\second.exe"));
    EXPECT_EQ(ReadLink(name).path, "C:\\two\\second.exe");
}

TEST_F(ShortcutTest, ShellLinkArgumentsOnlyWithFiveArguments) {
    std::string three = desktop_ + "three";
    ASSERT_TRUE(CreateShellLink(three, "C:\\a\\b.exe", Text("desc"), Text("--ignored")));
    ReadBack back = ReadLink(three + ".lnk");
    ASSERT_TRUE(back.loaded);
    EXPECT_EQ(back.path, "C:\\a\\b.exe");
    EXPECT_EQ(back.description, "desc");
    EXPECT_EQ(back.arguments, "");
    EXPECT_EQ(back.working_folder, "");
    EXPECT_EQ(back.show, SW_SHOW);

    std::string five = desktop_ + "five.lnk";
    ASSERT_TRUE(CreateShellLink(five, "C:\\a\\b.exe", std::nullopt, Text("--go"), Text("C:\\a")));
    ReadBack full = ReadLink(five);
    EXPECT_EQ(full.arguments, "--go");
    EXPECT_EQ(full.working_folder, "C:\\a");
    EXPECT_EQ(full.description, "");
}

TEST_F(ShortcutTest, ShellLinkNameWithADotAnywhereIsKept) {
    MakeFolder(desktop_ + "dir.d");
    std::string name = desktop_ + "dir.d\\link";
    ASSERT_TRUE(CreateShellLink(name, "C:\\a\\b.exe"));
    EXPECT_TRUE(Exists(name));
    EXPECT_FALSE(Exists(name + ".lnk"));
}

TEST_F(ShortcutTest, ShellLinkRefusesANameTooLongForItsExtension) {
    std::string name = "C:\\" + std::string(MAX_PATH, 'n');
    EXPECT_FALSE(CreateShellLink(name, "C:\\a\\b.exe"));
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Made ahead elsewhere, then put in place: the desktop stays untouched
// until then, and the placed file is the one made, byte for byte,
// replacing what had its name.
TEST_F(ShortcutTest, DesktopShortcutMadeElsewhereThenPlaced) {
    const std::string elsewhere = desktop_ + "ahead\\";
    ASSERT_TRUE(MakeFolder(elsewhere.substr(0, elsewhere.size() - 1)));
    Text name = "made-ahead.lnk";
    ASSERT_TRUE(CreateDesktopShortcutIn(elsewhere, name, kQuoteTarget, std::nullopt,
                                        Text("D:\\Velmora商城\\QX\\orb2000.ico"), std::nullopt,
                                        Text("Velmora商城")));
    EXPECT_EQ(name, elsewhere + "made-ahead.lnk");
    EXPECT_FALSE(Exists(desktop_ + "made-ahead.lnk"));
    ReadBack made = ReadLink(name);
    ASSERT_TRUE(made.loaded);
    EXPECT_EQ(made.path, kQuoteTarget);
    EXPECT_EQ(made.working_folder, "D:\\Velmora商城\\QX\\");

    const std::string place = desktop_ + "placed.lnk";
    std::ofstream(place) << "an earlier, longer file that must not shine through";
    ASSERT_TRUE(PlaceShortcutFile(name, place));
    EXPECT_EQ(FileBytes(place), FileBytes(name));
    EXPECT_TRUE(Exists(name));  // the one made ahead stays for its owner

    EXPECT_FALSE(PlaceShortcutFile(elsewhere + "missing.lnk", desktop_ + "none.lnk"));
    EXPECT_FALSE(Exists(desktop_ + "none.lnk"));
}

// Left in the folder for lnkinfo, which checks them after this program.
TEST_F(ShortcutTest, ForLnkinfo) {
    Text name = "lnkinfo-desktop.lnk";
    ASSERT_TRUE(CreateDesktopShortcut(name, kQuoteTarget, std::nullopt,
                                      Text("D:\\Velmora商城\\QX\\orb2000.ico"), std::nullopt,
                                      Text("Zephyr行情")));
    ASSERT_TRUE(CreateShellLink(desktop_ + "lnkinfo-menu.lnk", "D:\\Velmora商城\\qarnUninstall.exe",
                                Text("卸载客户端"), std::nullopt, Text("D:\\Velmora商城")));
}

TEST(ComObject, CreateCallSetAndRelease) {
    ObjectVariable shell;
    EXPECT_TRUE(IsObjectEmpty(shell));
    EXPECT_FALSE(CreateObject(shell, "Velmora.NoSuchClass"));
    EXPECT_FALSE(CreateObject(shell, "Velmora.NoSuchClass", Text("wshom.ocx")));
    EXPECT_TRUE(IsObjectEmpty(shell));
    // Without its type library the Script Host's shell is found by the
    // program id it is registered under, which is not its library name.
    ASSERT_TRUE(CreateObject(shell, "WshShell", Text("velmora-no-such-library.ocx")));
    EXPECT_FALSE(IsObjectEmpty(shell));
    ReleaseObject(shell);
    ASSERT_TRUE(CreateObject(shell, "WshShell", Text("wshom.ocx")));
    EXPECT_FALSE(IsObjectEmpty(shell));
    // A failed creation keeps what the variable held.
    EXPECT_FALSE(CreateObject(shell, "Velmora.NoSuchClass"));
    EXPECT_FALSE(IsObjectEmpty(shell));

    ObjectVariable missing = CallMethod(shell, "NoSuchMethod", {Text("x")});
    EXPECT_TRUE(IsObjectEmpty(missing));
    EXPECT_TRUE(FAILED(LastObjectCallFailure()));
    EXPECT_FALSE(SetProperty(shell, "NoSuchProperty", 1));

    ObjectVariable empty;
    EXPECT_TRUE(IsObjectEmpty(CallMethod(empty, "Save")));
    EXPECT_FALSE(SetProperty(empty, "TargetPath", Text("x")));

    ReleaseObject(shell);
    EXPECT_TRUE(IsObjectEmpty(shell));
}

TEST(ComObject, ArgumentsAreConvertedToTheDeclaredTypes) {
    ObjectVariable shell;
    ASSERT_TRUE(CreateObject(shell, "WshShell", Text("wshom.ocx")));
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    Text path = std::string(temp) + "velmora-com.lnk";
    ObjectVariable shortcut = CallMethod(shell, "CreateShortcut", {path});
    ASSERT_FALSE(IsObjectEmpty(shortcut));
    // An integer given for a text property and a text for an integer one.
    EXPECT_TRUE(SetProperty(shortcut, "Description", 42));
    EXPECT_TRUE(SetProperty(shortcut, "WindowStyle", Text("3")));
    EXPECT_TRUE(SetProperty(shortcut, "TargetPath", Text("C:\\a\\b.exe")));
    EXPECT_FALSE(SetProperty(shortcut, "WindowStyle", Text("not a number")));
    shortcut = CallMethod(shortcut, "Save");
    ReadBack back = ReadLink(path);
    EXPECT_EQ(back.description, "42");
    EXPECT_EQ(back.show, 3);
    DeleteFileA(path.c_str());
}

}  // namespace
}  // namespace velmora
