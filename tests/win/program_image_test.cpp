// The two shipped programs carry what a Windows user and the system see
// of them: a 32-bit GUI image with no MinGW runtime DLL to find, the
// application icon, the version block in the Chinese code page and a
// manifest that the system's own activation-context parser reads as: run
// as the invoker, Windows 7 to 11 supported, Common Controls 6, and the
// program's DPI awareness.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "release_version.h"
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
    // The build's version (scripts/build --version), in both forms.
    const std::wstring version(L"" VELMORA_VERSION_TEXT);
    EXPECT_EQ(VersionString(block, L"FileVersion"), version);
    EXPECT_EQ(VersionString(block, L"ProductVersion"), version);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const unsigned fields[] = {VELMORA_VERSION_FIELDS};
    const DWORD high = fields[0] << 16 | fields[1], low = fields[2] << 16 | fields[3];
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 936);
}

// The manifest resource as the loader sees it: an activation context made
// from it, queried through the system's own interfaces, so that a setting
// in the wrong XML namespace or element counts as missing, as it would on
// Windows.
class ManifestContext {
public:
    explicit ManifestContext(const std::string& program) {
        ACTCTXA request = {};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = program.c_str();
        request.lpResourceName = MAKEINTRESOURCEA(1);
        context_ = CreateActCtxA(&request);
    }
    ~ManifestContext() {
        if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
    }
    ManifestContext(const ManifestContext&) = delete;
    ManifestContext& operator=(const ManifestContext&) = delete;

    bool Valid() const { return context_ != INVALID_HANDLE_VALUE; }

    // A windowsSettings value, or "(missing)".
    std::wstring Setting(const wchar_t* name_space, const wchar_t* name) const {
        wchar_t value[128] = {};
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, context_, name_space, name, value, 128, &written))
            return L"(missing)";
        return value;
    }

    bool RunLevel(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION* level) const {
        return QueryActCtxW(0, context_, nullptr, RunlevelInformationInActivationContext, level,
                            sizeof *level, nullptr);
    }

    // The supportedOS identifiers in manifest order. Newer systems add a
    // 64-bit field to each element (which then starts 8 bytes in and takes
    // 32), older ones do not (4 bytes in, 20 each): the size tells which.
    std::vector<std::string> SupportedOs() const {
        std::vector<std::string> ids;
        std::vector<char> buffer = Query(CompatibilityInformationInActivationContext, nullptr);
        if (buffer.size() < sizeof(DWORD)) return ids;
        DWORD count = 0;
        memcpy(&count, buffer.data(), sizeof count);
        size_t first = 8, stride = 32;
        if (buffer.size() == 4 + 20 * size_t{count}) first = 4, stride = 20;
        if (buffer.size() < first + stride * count) return ids;
        for (DWORD i = 0; i < count; ++i) {
            COMPATIBILITY_CONTEXT_ELEMENT element;
            memcpy(&element, buffer.data() + first + i * stride, sizeof element);
            if (element.Type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) continue;
            const GUID& id = element.Id;
            char text[40] = {};
            snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                     id.Data1, id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                     id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
            ids.emplace_back(text);
        }
        return ids;
    }

    // The encoded identities of the assemblies the context resolved (the
    // program's own first, numbered from 1).
    std::vector<std::wstring> Assemblies() const {
        std::vector<std::wstring> identities;
        std::vector<char> detail = Query(ActivationContextDetailedInformation, nullptr);
        if (detail.size() < sizeof(ACTIVATION_CONTEXT_DETAILED_INFORMATION)) return identities;
        DWORD count =
            reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(detail.data())
                ->ulAssemblyCount;
        for (DWORD index = 1; index <= count; ++index) {
            std::vector<char> assembly = Query(AssemblyDetailedInformationInActivationContext, &index);
            if (assembly.size() < sizeof(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION)) continue;
            const wchar_t* identity =
                reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(
                    assembly.data())
                    ->lpAssemblyEncodedAssemblyIdentity;
            if (identity) identities.emplace_back(identity);
        }
        return identities;
    }

private:
    // A query's whole answer, sized by asking first; empty on failure.
    std::vector<char> Query(ULONG what, DWORD* index) const {
        SIZE_T needed = 0;
        QueryActCtxW(0, context_, index, what, nullptr, 0, &needed);
        std::vector<char> buffer(needed);
        if (needed == 0 ||
            !QueryActCtxW(0, context_, index, what, buffer.data(), needed, &needed))
            return {};
        return buffer;
    }

    HANDLE context_ = INVALID_HANDLE_VALUE;
};

constexpr wchar_t kSettings2005[] = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
constexpr wchar_t kSettings2016[] = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";

TEST_P(ProgramImage, ManifestRunsAsInvokerWithoutUiAccess) {
    ManifestContext manifest(path_);
    ASSERT_TRUE(manifest.Valid()) << "the manifest does not parse: " << GetLastError();
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
    ASSERT_TRUE(manifest.RunLevel(&level));
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);
}

TEST_P(ProgramImage, ManifestSupportsWindows7To11) {
    ManifestContext manifest(path_);
    ASSERT_TRUE(manifest.Valid());
    const std::vector<std::string> expected = {
        "{35138B9A-5D96-4FBD-8E2D-A2440225F93A}",  // Windows 7
        "{4A2F28E3-53B9-4441-BA9C-D69D4A4A6E38}",  // Windows 8
        "{1F676C76-80E1-4239-95BB-83D0F6D0DA78}",  // Windows 8.1
        "{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}",  // Windows 10 and 11
    };
    EXPECT_EQ(manifest.SupportedOs(), expected);
}

TEST_P(ProgramImage, ManifestDependsOnCommonControls6) {
    ManifestContext manifest(path_);
    ASSERT_TRUE(manifest.Valid());
    bool found = false;
    for (const std::wstring& identity : manifest.Assemblies()) {
        if (identity.find(L"Microsoft.Windows.Common-Controls") == std::wstring::npos) continue;
        found = true;
        // The system resolves 6.0.0.0 to its newest 6.0 build.
        EXPECT_NE(identity.find(L"version=\"6.0."), std::wstring::npos) << identity;
        EXPECT_NE(identity.find(L"processorArchitecture=\"x86\""), std::wstring::npos);
    }
    EXPECT_TRUE(found) << "Common Controls 6 is not among the resolved assemblies";
}

// The DPI awareness each program declares: the installer scales its own
// window (per monitor v2, v1 before Windows 10 1703, the system's DPI on
// Windows 7 and 8); the uninstaller shows only the system's message boxes
// (per monitor v2, the system's DPI before).
struct DpiDeclaration {
    const wchar_t* dpi_aware;
    const wchar_t* dpi_awareness;
};
constexpr DpiDeclaration kDpiDeclarations[] = {
    {L"true/pm", L"PerMonitorV2, PerMonitor"},  // VelmoraSetup.exe
    {L"true", L"PerMonitorV2, System"},         // qarnUninstall.exe
};

TEST_P(ProgramImage, ManifestDeclaresDpiAwareness) {
    ManifestContext manifest(path_);
    ASSERT_TRUE(manifest.Valid());
    const DpiDeclaration& expected = kDpiDeclarations[GetParam()];
    EXPECT_EQ(manifest.Setting(kSettings2005, L"dpiAware"), expected.dpi_aware);
    EXPECT_EQ(manifest.Setting(kSettings2016, L"dpiAwareness"), expected.dpi_awareness);
    // Read in its own namespace only: the newer setting is not where the
    // older systems look for the fallback, nor the other way round.
    EXPECT_EQ(manifest.Setting(kSettings2016, L"dpiAware"), L"(missing)");
    EXPECT_EQ(manifest.Setting(kSettings2005, L"dpiAwareness"), L"(missing)");
}

INSTANTIATE_TEST_SUITE_P(InstallerAndUninstaller, ProgramImage, testing::Values(0, 1));

}  // namespace
