// File and profile services against the real file system, in a scratch
// folder of the sandbox's temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "services/files.h"
#include "services/win32_handles.h"
#include "tests/win/test_args.h"

namespace velmora {
namespace {

// 淺 in GBK: its second byte is 0x5C, the backslash.
const Text kBackslashTrail = "\x9C\x5C";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

ByteSetView View(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()),
            static_cast<std::uint32_t>(bytes.size())};
}

class FilesTest : public testing::Test {
  protected:
    void SetUp() override {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        root_ = std::string(temp) + "velmora-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    }
    void TearDown() override { Scrub(root_); }

    // Removal for the fixture itself, independent of the code under test.
    static void Scrub(const std::string& folder) {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = entry.cFileName;
                if (name == "." || name == "..") continue;
                std::string path = folder + "\\" + name;
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Scrub(path);
                } else {
                    DeleteFileA(path.c_str());
                }
            } while (FindNextFileA(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string At(const std::string& relative) const { return root_ + "\\" + relative; }

    std::string root_;
};

TEST_F(FilesTest, MakeFolderCreatesOneLevelOnly) {
    EXPECT_TRUE(MakeFolder(At("Velmora商城")));
    EXPECT_TRUE(Exists(At("Velmora商城")));
    EXPECT_FALSE(MakeFolder(At("Velmora商城")));
    EXPECT_FALSE(MakeFolder(At("missing\\child")));
    EXPECT_FALSE(Exists(At("missing")));
}

TEST_F(FilesTest, RemoveFileDeletesOnlyWhatItMay) {
    WriteText(At("a.lnk"), "x");
    WriteText(At("ro.lnk"), "x");
    SetFileAttributesA(At("ro.lnk").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(RemoveFile(At("a.lnk")));
    EXPECT_FALSE(Exists(At("a.lnk")));
    EXPECT_FALSE(RemoveFile(At("a.lnk")));
    EXPECT_FALSE(RemoveFile(At("ro.lnk")));
    EXPECT_TRUE(Exists(At("ro.lnk")));
}

TEST_F(FilesTest, PathExistsTable) {
    MakeFolder(At("dir"));
    WriteText(At("dir\\file.txt"), "x");
    struct Case {
        std::string path;
        bool expected;
    } cases[] = {
        {At("dir"), true},
        {At("dir\\"), false},  // a trailing "\" finds nothing
        {At("dir\\file.txt"), true},
        {At("dir\\*.txt"), true},
        {At("dir\\*.exe"), false},
        {At("nothing"), false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PathExists(c.path), c.expected) << c.path;
}

TEST_F(FilesTest, RemoveFolderTreeRemovesANestedTree) {
    std::string tree = At("Velmora商城");
    MakeFolder(tree);
    MakeFolder(tree + "\\QX");
    MakeFolder(tree + "\\QX\\" + kBackslashTrail);
    WriteText(tree + "\\QX\\" + kBackslashTrail + "\\f" + kBackslashTrail + ".txt", "x");
    WriteText(tree + "\\QX\\ICONFIG.INI", "x");
    WriteText(tree + "\\top", "x");
    EXPECT_TRUE(RemoveFolderTree("  " + tree));
    EXPECT_FALSE(Exists(tree));
}

// Names beginning with a full stop go like any other (a client's ".lock"
// once kept its folders, and the staging folder, for ever).
TEST_F(FilesTest, RemoveFolderTreeRemovesDotNamesAndLeavesReadOnlyFiles) {
    std::string tree = At("t");
    MakeFolder(tree);
    MakeFolder(tree + "\\sub");
    MakeFolder(tree + "\\.cache");
    WriteText(tree + "\\.hidden", "x");
    WriteText(tree + "\\.cache\\state", "x");
    WriteText(tree + "\\plain.txt", "x");
    WriteText(tree + "\\sub\\ro.txt", "x");
    WriteText(tree + "\\sub\\gone.txt", "x");
    SetFileAttributesA((tree + "\\sub\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(RemoveFolderTree(tree));
    EXPECT_FALSE(Exists(tree + "\\.hidden"));
    EXPECT_FALSE(Exists(tree + "\\.cache"));
    EXPECT_FALSE(Exists(tree + "\\plain.txt"));
    EXPECT_TRUE(Exists(tree + "\\sub\\ro.txt"));
    EXPECT_FALSE(Exists(tree + "\\sub\\gone.txt"));
}

TEST_F(FilesTest, RemoveFolderTreeRefusesDriveRootsAndEmptyPaths) {
    // A marker in the root of the sandbox's drive D: must survive.
    std::string marker = "D:\\velmora-root-marker-" + std::to_string(GetCurrentProcessId());
    WriteText(marker, "x");
    ASSERT_TRUE(Exists(marker));
    // Spelled otherwise, the drive root is refused as well.
    for (const char* path : {"D:", "D:\\", "  d:\\", "", "   ", "D:\\.", "D:\\none\\..", "D:\\\\"})
        EXPECT_FALSE(RemoveFolderTree(path)) << "'" << path << "'";
    EXPECT_TRUE(Exists(marker));
    DeleteFileA(marker.c_str());
}

TEST_F(FilesTest, WriteBytesToFileReplacesAndConcatenates) {
    std::string path = At("QARN客户端资源.zip");
    WriteText(path, std::string(1000, 'L'));
    std::string first = "PK\x03\x04", empty, second = "tail";
    EXPECT_TRUE(WriteBytesToFile(path, {View(first), View(empty), View(second)}));
    EXPECT_EQ(ReadAll(path), "PK\x03\x04tail");
    EXPECT_TRUE(WriteBytesToFile(path, {View(empty)}));
    EXPECT_EQ(ReadAll(path), "");
}

TEST_F(FilesTest, WriteBytesToFileFailures) {
    std::string bytes = "x";
    EXPECT_FALSE(WriteBytesToFile("", {View(bytes)}));
    EXPECT_FALSE(WriteBytesToFile(At("missing\\f.bin"), {View(bytes)}));
    // Held open by someone else: exclusive writing cannot start.
    std::string held = At("held.bin");
    WriteText(held, "old");
    win32::UniqueFile holder(CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    EXPECT_FALSE(WriteBytesToFile(held, {View(bytes)}));
    holder.reset();
    EXPECT_EQ(ReadAll(held), "old");
}

// A second name of the same file (a hard link someone else made) is
// replaced, never written into.
TEST_F(FilesTest, WriteBytesToFileReplacesAHardLinkedName) {
    const std::string elsewhere = At("elsewhere.txt"), path = At("QARN客户端资源.zip");
    WriteText(elsewhere, "someone else's");
    ASSERT_TRUE(CreateHardLinkA(path.c_str(), elsewhere.c_str(), nullptr));
    const std::string bytes = "PK\x03\x04";
    EXPECT_TRUE(WriteBytesToFile(path, {View(bytes)}));
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(ReadAll(elsewhere), "someone else's");
}

TEST_F(FilesTest, WriteIniValueWritesAndDeletes) {
    std::string ini = At("ICONFIG.INI");
    auto read = [&](const char* section, const char* key) {
        char value[256] = {};
        GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, ini.c_str());
        return std::string(value);
    };
    EXPECT_TRUE(WriteIniValue(ini, "ICONFIG", Text("BASEPATH"), Text("D:\\Velmora商城\\QX")));
    EXPECT_TRUE(WriteIniValue(ini, "ICONFIG", Text("ORDER"), Text("1")));
    EXPECT_TRUE(WriteIniValue(ini, "OTHER", Text("K"), Text("v")));
    EXPECT_EQ(read("ICONFIG", "BASEPATH"), "D:\\Velmora商城\\QX");
    EXPECT_NE(ReadAll(ini).find("D:\\Velmora商城\\QX"), std::string::npos);  // ANSI bytes
    EXPECT_TRUE(WriteIniValue(ini, "ICONFIG", Text("ORDER"), std::nullopt));
    EXPECT_EQ(read("ICONFIG", "ORDER"), "<none>");
    EXPECT_EQ(read("ICONFIG", "BASEPATH"), "D:\\Velmora商城\\QX");
    WriteIniValue(ini, "ICONFIG", std::nullopt, std::nullopt);
    EXPECT_EQ(read("ICONFIG", "BASEPATH"), "<none>");
    EXPECT_EQ(read("OTHER", "K"), "v");
}

// A tree that holds links, laid out by the test's set-up step on the Unix
// side (Wine shows a symlink to a folder as a reparse point):
//   victim\keep.txt, victim\sub\keep.txt   the links' target, outside the tree
//   doomed\file.txt, doomed\sub\inner.txt
//   doomed\dirlink -> victim     doomed\emptylink -> empty-victim
//   toplink -> victim
//   lookalike\Ðata\inner.txt     lookalike\Data -> lookalike-victim
// Wine cannot remove such a link (it follows it), so the links and the
// folder holding one may stay; what must never happen is a file behind a
// link being deleted.
class RemoveFolderTreeLinks : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GE(test::Args().size(), 1u) << "the link tree's folder is expected as argument";
        base_ = test::Args()[0];
        ASSERT_TRUE(Exists(base_ + "\\victim\\keep.txt"));
        DWORD attributes = GetFileAttributesA((base_ + "\\doomed\\dirlink").c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        ASSERT_TRUE(attributes & FILE_ATTRIBUTE_REPARSE_POINT) << "set-up did not make a link";
    }
    void ExpectVictimsIntact() {
        EXPECT_EQ(ReadAll(base_ + "\\victim\\keep.txt"), "keep\n");
        EXPECT_EQ(ReadAll(base_ + "\\victim\\sub\\keep.txt"), "keep\n");
        EXPECT_EQ(ReadAll(base_ + "\\lookalike-victim\\keep.txt"), "keep\n");
        EXPECT_TRUE(Exists(base_ + "\\empty-victim"));
    }
    std::string base_;
};

TEST_F(RemoveFolderTreeLinks, NeverDeletesBehindALink) {
    RemoveFolderTree(base_ + "\\doomed");
    ExpectVictimsIntact();
    EXPECT_FALSE(Exists(base_ + "\\doomed\\file.txt"));
    EXPECT_FALSE(Exists(base_ + "\\doomed\\sub"));

    // The folder named is a link itself: unlinked at most, never emptied.
    RemoveFolderTree(base_ + "\\toplink");
    ExpectVictimsIntact();
}

// Listed in the ANSI code page, "Ðata" comes back as "Data", the link's
// name, and a removal by that name would descend into the link.
TEST_F(RemoveFolderTreeLinks, ALookAlikeNameIsNotTakenForTheLinkBesideIt) {
    RemoveFolderTree(base_ + "\\lookalike");
    ExpectVictimsIntact();
    const std::wstring real = L"\\\u00D0ata\\inner.txt";
    std::wstring wide_base(base_.begin(), base_.end());
    EXPECT_EQ(GetFileAttributesW((wide_base + L"\\lookalike" + real).c_str()),
              INVALID_FILE_ATTRIBUTES)
        << "the real folder of the look-alike name was left";
}

// A link anywhere above the folder named: nothing is removed through it.
TEST_F(RemoveFolderTreeLinks, ALinkAboveTheFolderStopsTheRemoval) {
    for (const char* below :
         {"\\toplink\\sub", "\\toplink\\sub\\..\\sub", "\\doomed\\dirlink\\sub"}) {
        EXPECT_FALSE(RemoveFolderTree(base_ + below)) << below;
        ExpectVictimsIntact();
    }
}

}  // namespace
}  // namespace velmora
