// Registry services against the real registry, under a scratch key that
// the test owns: every root code is pointed at it through the seam.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/registry.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

constexpr char kScratchParent[] = "Software\\VelmoraServicesTest";
// 淺 in GBK: its second byte is 0x5C, the backslash.
const Text kBackslashTrail = "\x9C\x5C";

class RegistryTest : public testing::Test {
  protected:
    void SetUp() override {
        scratch_name_ = std::string(kScratchParent) + "\\" + std::to_string(GetCurrentProcessId());
        RegDeleteTreeA(HKEY_CURRENT_USER, scratch_name_.c_str());
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, scratch_name_.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, scratch_.put(), nullptr),
                  ERROR_SUCCESS);
        OverrideRegistryRoot(scratch_.get());
    }
    void TearDown() override {
        OverrideRegistryRoot(nullptr);
        scratch_.reset();
        RegDeleteTreeA(HKEY_CURRENT_USER, scratch_name_.c_str());
    }

    void SetRaw(const Text& key, const Text& name, DWORD type, const void* data, DWORD size) {
        win32::UniqueKey opened;
        ASSERT_EQ(RegCreateKeyExA(scratch_.get(), key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, opened.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(opened.get(), name.c_str(), 0, type,
                                 static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    void SetText(const Text& key, const Text& name, DWORD type, const Text& text) {
        SetRaw(key, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }

    struct Stored {
        bool present = false;
        DWORD type = REG_NONE;
        std::vector<BYTE> bytes;
    };
    Stored Get(const Text& key, const Text& name) {
        Stored stored;
        win32::UniqueKey opened;
        if (RegOpenKeyExA(scratch_.get(), key.c_str(), 0, KEY_READ, opened.put()) != ERROR_SUCCESS)
            return stored;
        DWORD size = 0;
        if (RegQueryValueExA(opened.get(), name.c_str(), nullptr, &stored.type, nullptr, &size) !=
            ERROR_SUCCESS)
            return stored;
        stored.bytes.resize(size);
        RegQueryValueExA(opened.get(), name.c_str(), nullptr, &stored.type, stored.bytes.data(),
                         &size);
        stored.present = true;
        return stored;
    }
    bool KeyExists(const Text& key) {
        win32::UniqueKey opened;
        return RegOpenKeyExA(scratch_.get(), key.c_str(), 0, KEY_READ, opened.put()) ==
               ERROR_SUCCESS;
    }

    std::string scratch_name_;
    win32::UniqueKey scratch_;
};

TEST_F(RegistryTest, InstallValueRoundTripCreatesTheKeyAndStoresTheNul) {
    ASSERT_FALSE(KeyExists("Velmora商城"));
    EXPECT_TRUE(WriteRegistryValue(kCurrentUser, "Velmora商城\\安装目录", Text("D")));
    Stored stored = Get("Velmora商城", "安装目录");
    ASSERT_TRUE(stored.present);
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(stored.bytes, (std::vector<BYTE>{'D', 0}));
    EXPECT_EQ(ReadRegistryText(kCurrentUser, "Velmora商城\\安装目录", Text("shibai")), "D");
}

TEST_F(RegistryTest, MissingOrNonTextValuesGiveTheDefault) {
    DWORD number = 7;
    SetRaw("K", "dword", REG_DWORD, &number, sizeof number);
    SetRaw("K", "binary", REG_BINARY, "ab", 2);
    for (const char* path : {"K\\missing", "Nokey\\v", "K\\dword", "K\\binary"}) {
        EXPECT_EQ(ReadRegistryText(kCurrentUser, path, Text("shibai")), "shibai") << path;
        EXPECT_EQ(ReadRegistryText(kCurrentUser, path), "") << path;
    }
}

TEST_F(RegistryTest, ExpandableTextIsExpanded) {
    char temp[MAX_PATH * 4] = {};
    ASSERT_GT(GetEnvironmentVariableA("TEMP", temp, sizeof temp), 0u);
    SetText("K", "expand", REG_EXPAND_SZ, "%TEMP%\\x");
    SetText("K", "plain", REG_SZ, "%TEMP%\\x");
    EXPECT_EQ(ReadRegistryText(kCurrentUser, "K\\expand"), std::string(temp) + "\\x");
    EXPECT_EQ(ReadRegistryText(kCurrentUser, "K\\plain"), "%TEMP%\\x");
}

TEST_F(RegistryTest, TextStoredWithoutItsNulAndLongTextAreReadWhole) {
    SetRaw("K", "bare", REG_SZ, "abc", 3);
    EXPECT_EQ(ReadRegistryText(kCurrentUser, "K\\bare"), "abc");
    Text long_text(5000, 'x');
    SetText("K", "long", REG_SZ, long_text);
    EXPECT_EQ(ReadRegistryText(kCurrentUser, "K\\long"), long_text);
}

TEST_F(RegistryTest, ValueKindsGiveTheirRegistryTypes) {
    const std::uint8_t bytes[] = {1, 0, 0xFF};
    EXPECT_TRUE(WriteRegistryValue(kCurrentUser, "A\\B\\int", -2));
    EXPECT_TRUE(WriteRegistryValue(kCurrentUser, "A\\B\\double", 2.6));
    EXPECT_TRUE(WriteRegistryValue(kCurrentUser, "A\\B\\bytes", ByteSetView{bytes, 3}));
    EXPECT_FALSE(WriteRegistryValue(kCurrentUser, "A\\C\\none", std::monostate{}));

    Stored i = Get("A\\B", "int");
    EXPECT_EQ(i.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(i.bytes, (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));
    Stored d = Get("A\\B", "double");
    EXPECT_EQ(d.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(d.bytes, (std::vector<BYTE>{3, 0, 0, 0}));
    Stored b = Get("A\\B", "bytes");
    EXPECT_EQ(b.type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(b.bytes, (std::vector<BYTE>{1, 0, 0xFF}));
    EXPECT_FALSE(KeyExists("A\\C"));
}

TEST_F(RegistryTest, PathWithoutBackslashNamesAValueOfTheRoot) {
    EXPECT_TRUE(WriteRegistryValue(kCurrentUser, "top", Text("v")));
    EXPECT_TRUE(Get("", "top").present);
    EXPECT_EQ(ReadRegistryText(kCurrentUser, "top"), "v");
}

TEST_F(RegistryTest, BackslashInsideACharacterIsNotASeparator) {
    Text value_name = "v" + kBackslashTrail;
    EXPECT_TRUE(WriteRegistryValue(kCurrentUser, "K\\" + value_name, Text("t")));
    EXPECT_TRUE(Get("K", value_name).present);
    EXPECT_FALSE(KeyExists("K\\v\x9C"));
    EXPECT_EQ(ReadRegistryText(kCurrentUser, "K\\" + value_name), "t");
}

TEST_F(RegistryTest, DeleteItemRemovesTheValueElseTheKey) {
    SetText("Velmora商城", "安装目录", REG_SZ, "D");
    SetText("Velmora商城", "other", REG_SZ, "x");
    EXPECT_TRUE(DeleteRegistryItem(kCurrentUser, "Velmora商城\\安装目录"));
    EXPECT_FALSE(Get("Velmora商城", "安装目录").present);
    EXPECT_TRUE(Get("Velmora商城", "other").present);
    // No value of that name under the root: the key goes, with its values.
    EXPECT_TRUE(DeleteRegistryItem(kCurrentUser, "Velmora商城"));
    EXPECT_FALSE(KeyExists("Velmora商城"));
    EXPECT_FALSE(DeleteRegistryItem(kCurrentUser, "Velmora商城"));
    EXPECT_FALSE(DeleteRegistryItem(kCurrentUser, "Nokey\\value"));
}

}  // namespace
}  // namespace velmora
