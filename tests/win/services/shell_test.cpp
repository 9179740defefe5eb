// Special folders and drives as the sandbox lays them out: fixed C: and
// D:, removable E:, Z: typed as a network drive.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "services/shell.h"

namespace velmora {
namespace {

std::vector<Text> Items(const Array<Text>& array) { return {array.begin(), array.end()}; }

TEST(ListDrives, FiltersByDriveType) {
    EXPECT_EQ(Items(ListDrives(kFixedDrives)), (std::vector<Text>{"C:", "D:"}));
    EXPECT_EQ(Items(ListDrives(kRemovableDrives)), (std::vector<Text>{"E:"}));
    EXPECT_EQ(Items(ListDrives(kCdRomDrives)), std::vector<Text>{});
    std::vector<Text> network = Items(ListDrives(kNetworkDrives));
    EXPECT_NE(std::find(network.begin(), network.end(), "Z:"), network.end());
    std::vector<Text> any = Items(ListDrives());
    EXPECT_EQ(Items(ListDrives(7)), any);
    EXPECT_EQ(Items(ListDrives(-1)), any);
    EXPECT_GE(any.size(), 4u);
    EXPECT_EQ(any[0], "C:");
}

TEST(DriveIsOfKind, AgreesWithTheListForEveryLetterAndFilter) {
    EXPECT_TRUE(DriveIsOfKind('D', kFixedDrives));
    EXPECT_FALSE(DriveIsOfKind('E', kFixedDrives));
    EXPECT_TRUE(DriveIsOfKind('E', kRemovableDrives));
    for (std::optional<int> filter : {std::optional<int>(), std::optional<int>(kFixedDrives),
                                      std::optional<int>(kRemovableDrives),
                                      std::optional<int>(kCdRomDrives),
                                      std::optional<int>(kNetworkDrives), std::optional<int>(7)}) {
        std::vector<Text> listed = Items(ListDrives(filter));
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            const bool in_list =
                std::find(listed.begin(), listed.end(), Text{letter, ':'}) != listed.end();
            EXPECT_EQ(DriveIsOfKind(letter, filter), in_list)
                << letter << " filter " << filter.value_or(-1);
        }
    }
}

TEST(GetSpecialFolder, SystemFoldersEndWithBackslash) {
    char desktop[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE));
    EXPECT_EQ(GetSpecialFolder(kDesktopFolder), std::string(desktop) + "\\");
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_EQ(GetSpecialFolder(kSystemFolder), std::string(system) + "\\");
    for (int id = kDocumentsFolder; id <= kTempFolder; ++id) {
        Text folder = GetSpecialFolder(id);
        if (folder.empty()) continue;  // a folder Wine does not have
        EXPECT_EQ(folder.back(), '\\') << id;
        EXPECT_NE(folder.substr(folder.size() >= 2 ? folder.size() - 2 : 0), "\\\\") << id;
    }
}

TEST(GetSpecialFolder, IdsOutsideTheTableGiveEmptyText) {
    for (int id : {0, 12, -1, 100}) EXPECT_EQ(GetSpecialFolder(id), "") << id;
}

TEST(GetShellFolder, ZeroIsTheDesktopAndTwelveIsKnown) {
    EXPECT_EQ(GetShellFolder(0), GetSpecialFolder(kDesktopFolder));
    EXPECT_EQ(GetShellFolder(kProgramsFolder), GetSpecialFolder(kProgramsFolder));
    EXPECT_EQ(GetShellFolder(13), "");
    EXPECT_EQ(GetShellFolder(-1), "");
}

TEST(OverrideSpecialFolder, PointsBothLookupsElsewhere) {
    std::string long_path = "D:\\" + std::string(256, 'a');  // 259 bytes, no "\"
    OverrideSpecialFolder(kDesktopFolder, long_path);
    OverrideSpecialFolder(kProgramsFolder, "D:\\programs\\");
    EXPECT_EQ(GetSpecialFolder(kDesktopFolder), long_path + "\\");
    EXPECT_EQ(GetShellFolder(0), long_path + "\\");
    EXPECT_EQ(GetSpecialFolder(kProgramsFolder), "D:\\programs\\");
    ClearSpecialFolderOverrides();
    EXPECT_NE(GetSpecialFolder(kDesktopFolder), long_path + "\\");
}

TEST(FileNameRoutines, NameWithoutExtensionAndExtension) {
    struct Case {
        Text path, name, extension;
    } cases[] = {
        {"D:\\Velmora商城\\QX\\iOrbqarn.exe", "iOrbqarn", ".exe"},
        {"sub\\Velmora商城.lnk", "Velmora商城", ".lnk"},
        {"D:\\dir.x\\noext", "noext", ""},
        {"a.b.c", "a.b", ".c"},
        {"plain", "plain", ""},
        // 淺 ends in 0x5C: not a folder separator.
        {"D:\\\x9C\x5C.txt", "\x9C\x5C", ".txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNameWithoutExtension(c.path), c.name) << c.path;
        EXPECT_EQ(PathExtension(c.path), c.extension) << c.path;
    }
}

}  // namespace
}  // namespace velmora
