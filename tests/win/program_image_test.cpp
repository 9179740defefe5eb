// The two shipped programs carry what a Windows user and the system see
// of them: a 32-bit GUI image with no MinGW runtime DLL to find, the
// application icon, the version block in the Chinese code page and the
// Common Controls 6 manifest with no execution level.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win/test_args.h"

namespace {

// Every program given on the command line is checked by each test.
class ProgramImage : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_GT(velmora::test::Args().size(), static_cast<size_t>(GetParam()));
        path_ = velmora::test::Args()[static_cast<size_t>(GetParam())];
        module_ = LoadLibraryExA(path_.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << path_;
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }
    std::string Resource(LPCWSTR type, LPCWSTR name) {
        HRSRC found = FindResourceW(module_, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(module_, found);
        return std::string(static_cast<const char*>(LockResource(loaded)),
                           SizeofResource(module_, found));
    }
    std::string path_;
    HMODULE module_ = nullptr;
};

std::wstring VersionString(const std::vector<char>& block, const wchar_t* name) {
    std::wstring key = std::wstring(L"\\StringFileInfo\\080403a8\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), key.c_str(), &value, &length)) return L"(missing)";
    return static_cast<const wchar_t*>(value);
}

// Names of the DLLs the image imports, read from its import directory.
std::vector<std::string> ImportedDlls(const std::vector<char>& image) {
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
        reinterpret_cast<const char*>(&nt->OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader);
    auto file_offset = [&](DWORD rva) -> DWORD {
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
            const IMAGE_SECTION_HEADER& s = sections[i];
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData)
                return rva - s.VirtualAddress + s.PointerToRawData;
        }
        return 0;
    };
    std::vector<std::string> names;
    DWORD directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    if (!directory) return names;
    auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() +
                                                                    file_offset(directory));
    for (; import->Name; ++import) names.emplace_back(image.data() + file_offset(import->Name));
    return names;
}

TEST_P(ProgramImage, IsA32BitGuiImageImportingOnlySystemDlls) {
    HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<char> image(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, image.data(), static_cast<DWORD>(image.size()), &read, nullptr);
    CloseHandle(file);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(image.data() + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_TRUE(nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
    EXPECT_TRUE(nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);

    std::vector<std::string> dlls = ImportedDlls(image);
    EXPECT_FALSE(dlls.empty());
    for (std::string dll : dlls) {
        CharLowerA(dll.data());
        // A DLL that Windows does not ship would have to sit beside the program.
        char system_path[MAX_PATH];
        GetSystemDirectoryA(system_path, MAX_PATH);
        std::string in_system = std::string(system_path) + "\\" + dll;
        EXPECT_NE(GetFileAttributesA(in_system.c_str()), INVALID_FILE_ATTRIBUTES)
            << "imports " << dll << ", which is not a system DLL";
        for (const char* runtime : {"libgcc", "libstdc++", "libwinpthread", "zlib", "libpng"})
            EXPECT_EQ(dll.find(runtime), std::string::npos) << "imports " << dll;
    }
}

TEST_P(ProgramImage, CarriesTheApplicationIcon) {
    std::string group = Resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));  // RT_GROUP_ICON
    ASSERT_EQ(group.size(), 6u + 14u) << "one icon entry";
    EXPECT_EQ(static_cast<unsigned char>(group[6]), 32);  // width
    EXPECT_EQ(static_cast<unsigned char>(group[7]), 32);  // height
    EXPECT_EQ(group[6 + 6] | (group[6 + 7] << 8), 32);    // bits per pixel
    int icon_id = group[6 + 12] | (group[6 + 13] << 8);
    std::string icon = Resource(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(icon_id));
    EXPECT_EQ(icon.size(), 40u + 4096u + 128u);
}

TEST_P(ProgramImage, VersionBlockReadsInChinese) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path_.c_str(), 0, size, block.data()));
    const std::wstring setup = L"Velmora\x5546\x57ce\x5ba2\x6237\x7aef\x5b89\x88c5\x7a0b\x5e8f";
    EXPECT_EQ(VersionString(block, L"FileDescription"), setup);
    EXPECT_EQ(VersionString(block, L"ProductName"), setup);
    EXPECT_EQ(VersionString(block, L"Comments"), setup);
    EXPECT_EQ(VersionString(block, L"FileVersion"), L"1.0.2.2");
    EXPECT_EQ(VersionString(block, L"ProductVersion"), L"1.0.2.2");

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00020002u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00020002u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 936);
}

TEST_P(ProgramImage, ManifestAsksForCommonControls6AndNoExecutionLevel) {
    std::string manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("processorArchitecture=\"x86\""), std::string::npos);
    EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(InstallerAndUninstaller, ProgramImage, testing::Values(0, 1));

}  // namespace
