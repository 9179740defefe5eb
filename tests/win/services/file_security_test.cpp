// Writing only into a tree the user owns: private folders, owners, links on
// a path, and folders and files held so they cannot be swapped. The link
// tree of make_link_tree.sh is laid out on the Unix side; Wine shows a
// symlink to a folder as a reparse point and a folder of another Unix user
// as owned by another account.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "services/file_security.h"
#include "tests/win/test_args.h"

namespace velmora {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

ByteSetView View(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()),
            static_cast<std::uint32_t>(bytes.size())};
}

class FileSecurityTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GE(test::Args().size(), 1u) << "the link tree's folder is expected as argument";
        base_ = test::Args()[0];
        ASSERT_TRUE(Exists(base_ + "\\victim\\keep.txt"));
        scratch_ =
            base_ + "\\scratch-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(CreateDirectoryA(scratch_.c_str(), nullptr));
    }
    std::string At(const std::string& relative) const { return base_ + "\\" + relative; }

    std::string base_, scratch_;
};

// The access list as Wine gives it back (it keeps what the Unix mode bits
// can show): the user has full control, Everyone no entry at all (a folder
// made with default security gives Everyone read access there).
TEST_F(FileSecurityTest, APrivateFolderGivesOthersNoWriteAccess) {
    const std::string folder = scratch_ + "\\Velmora商城";
    ASSERT_TRUE(CreatePrivateFolder(folder));
    EXPECT_FALSE(CreatePrivateFolder(folder)) << "one level, as MakeFolder: exists already";
    EXPECT_FALSE(CreatePrivateFolder(scratch_ + "\\missing\\child"));
    EXPECT_TRUE(IsOwnedByTrustedAccount(folder));

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    ASSERT_NE(dacl, nullptr);
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
    bool user_has_full_control = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        PSID sid = &ace->SidStart;
        EXPECT_FALSE(EqualSid(sid, everyone)) << "Everyone has an entry: " << std::hex << ace->Mask;
        if ((ace->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS && !EqualSid(sid, everyone) &&
            !IsWellKnownSid(sid, WinLocalSystemSid) &&
            !IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
            user_has_full_control = true;
    }
    EXPECT_TRUE(user_has_full_control);
    LocalFree(descriptor);
}

TEST_F(FileSecurityTest, OwnersTrustedAndNot) {
    EXPECT_TRUE(IsOwnedByTrustedAccount(scratch_));
    EXPECT_FALSE(IsOwnedByTrustedAccount(scratch_ + "\\missing"));
    EXPECT_FALSE(IsOwnedByTrustedAccount(At("toplink"))) << "a link is never trusted";
    if (!Exists(At("other-owner"))) GTEST_SKIP() << "set-up could not give a folder another owner";
    EXPECT_FALSE(IsOwnedByTrustedAccount(At("other-owner")));
}

TEST_F(FileSecurityTest, LinksOnAPath) {
    struct Case {
        std::string relative;
        bool free;
    } cases[] = {
        {"victim", true},
        {"victim\\keep.txt", true},
        {"victim\\not-yet\\deeper", true},  // nothing below a missing name
        {"toplink", false},
        {"toplink\\sub", false},
        {"toplink\\missing", false},
        {"lookalike\\Data\\keep.txt", false},
        {"victim\\..\\toplink", false},  // the path the system would open
    };
    for (const Case& c : cases) EXPECT_EQ(PathIsFreeOfLinks(At(c.relative)), c.free) << c.relative;
    EXPECT_TRUE(TreeIsFreeOfLinks(At("victim")));
    EXPECT_TRUE(TreeIsFreeOfLinks(At("not-there")));
    EXPECT_FALSE(TreeIsFreeOfLinks(At("lookalike"))) << "a link beneath the folder";
    EXPECT_FALSE(TreeIsFreeOfLinks(base_)) << "links deeper down";
}

// Held, a folder can be neither renamed nor replaced; released, it can.
TEST_F(FileSecurityTest, AHeldFolderStaysInPlace) {
    const std::string folder = scratch_ + "\\root";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    HeldPath held;
    ASSERT_TRUE(held.Hold(folder));
    EXPECT_FALSE(MoveFileA(folder.c_str(), (scratch_ + "\\moved").c_str()));
    EXPECT_FALSE(MoveFileA(scratch_.c_str(), (base_ + "\\moved-scratch").c_str()))
        << "a level above is held too";
    held.Release();
    EXPECT_TRUE(MoveFileA(folder.c_str(), (scratch_ + "\\moved").c_str()));
    EXPECT_FALSE(held.Hold(scratch_ + "\\root"));
    EXPECT_FALSE(held.Hold(At("toplink"))) << "a link is never held";
    EXPECT_FALSE(held.Hold(At("toplink\\sub")));
    EXPECT_FALSE(held.held());
}

// The archive copy: written, then held, so that what the extraction opens
// by name afterwards is the file just written.
TEST_F(FileSecurityTest, AWrittenFileIsHeldForReading) {
    const std::string file = scratch_ + "\\QARN客户端资源.zip";
    std::ofstream(file, std::ios::binary) << std::string(100, 'L');
    const std::string bytes = "PK\x03\x04 archive";
    HeldPath held;
    ASSERT_TRUE(held.WriteAndHold(file, {View(bytes)}));
    EXPECT_EQ(ReadAll(file), bytes) << "the reader opens it for shared reading";
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_FALSE(MoveFileA(file.c_str(), (scratch_ + "\\other.zip").c_str()));
    HANDLE writer = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE) << "sharing allows writing; the access list decides";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    held.Release();
    EXPECT_TRUE(DeleteFileA(file.c_str()));

    EXPECT_FALSE(held.WriteAndHold(At("toplink\\x.zip"), {View(bytes)}));
    EXPECT_FALSE(Exists(At("victim\\x.zip"))) << "written through a link";
    EXPECT_FALSE(held.WriteAndHold(scratch_ + "\\missing\\x.zip", {View(bytes)}));
    EXPECT_FALSE(held.held());
}

}  // namespace
}  // namespace velmora
