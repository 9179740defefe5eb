// The blobs obtained from the running image are byte for byte the files
// the build embedded, and they are read straight from the image's
// read-only data, not from a copy.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "payload/embedded.h"
#include "tests/win/test_args.h"

namespace {

std::vector<unsigned char> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The section of this image that holds `address`, or nullptr.
const IMAGE_SECTION_HEADER* SectionHolding(const void* address) {
    auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    auto* section = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
        reinterpret_cast<const unsigned char*>(&nt->OptionalHeader) +
        nt->FileHeader.SizeOfOptionalHeader);
    auto offset = static_cast<DWORD>(static_cast<const unsigned char*>(address) - base);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (offset >= section->VirtualAddress &&
            offset < section->VirtualAddress + section->Misc.VirtualSize)
            return section;
    }
    return nullptr;
}

void ExpectEmbeddedEquals(velmora::ByteSetView blob, const std::string& path) {
    std::vector<unsigned char> expected = ReadWholeFile(path);
    ASSERT_FALSE(expected.empty()) << "cannot read " << path;
    ASSERT_EQ(blob.size, expected.size());
    EXPECT_EQ(0, memcmp(blob.data, expected.data(), expected.size()));

    const IMAGE_SECTION_HEADER* section = SectionHolding(blob.data);
    ASSERT_NE(section, nullptr) << "the blob does not lie in the image";
    EXPECT_EQ(section->Characteristics & IMAGE_SCN_MEM_WRITE, 0u) << "section is writable";
    const IMAGE_SECTION_HEADER* end = SectionHolding(blob.data + blob.size - 1);
    EXPECT_EQ(section, end) << "the blob runs past its section";
}

TEST(EmbeddedPayload, ArchiveIsTheEmbeddedFileInReadOnlyData) {
    ASSERT_GE(velmora::test::Args().size(), 1u);
    ExpectEmbeddedEquals(velmora::PayloadArchive(), velmora::test::Args()[0]);
    const unsigned char* bytes = velmora::PayloadArchive().data;
    EXPECT_EQ(0, memcmp(bytes, "PK\x03\x04", 4));
}

TEST(EmbeddedPayload, UninstallerIsTheEmbeddedProgramInReadOnlyData) {
    ASSERT_GE(velmora::test::Args().size(), 2u);
    ExpectEmbeddedEquals(velmora::UninstallerImage(), velmora::test::Args()[1]);
    EXPECT_EQ(0, memcmp(velmora::UninstallerImage().data, "MZ", 2));
}

TEST(EmbeddedPayload, HeaderPrecedesTheBytes) {
    const unsigned char* bytes = velmora::PayloadArchive().data;
    LONG header[2];
    memcpy(header, bytes - 8, sizeof header);
    EXPECT_EQ(header[0], 1);
    EXPECT_EQ(static_cast<DWORD>(header[1]), velmora::PayloadArchive().size);
}

}  // namespace
