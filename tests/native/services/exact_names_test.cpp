// Exact names: how full paths are taken apart for the checks of every
// component, which names the folder removal leaves, and which reparse
// points count as links.
#include "services/exact_names.h"

#include <gtest/gtest.h>

namespace velmora::names {
namespace {

TEST(SplitFullPath, RootsAndComponents) {
    struct Case {
        WideText full;
        bool split;
        WideText root;
        std::vector<WideText> components;
    } cases[] = {
        {L"D:\\Velmora\u5546\u57CE\\QX", true, L"D:\\", {L"Velmora\u5546\u57CE", L"QX"}},
        {L"d:\\a\\\\b\\", true, L"d:\\", {L"a", L"b"}},  // doubled and trailing separators
        {L"D:\\", true, L"D:\\", {}},
        {L"\\\\server\\share\\a\\b", true, L"\\\\server\\share\\", {L"a", L"b"}},
        {L"\\\\server\\share", true, L"\\\\server\\share\\", {}},
        {L"\\\\server\\", false, L"", {}},     // no share
        {L"\\\\server\\\\x", false, L"", {}},  // empty share name
        {L"\\\\?\\D:\\a", false, L"", {}},     // device paths are never walked
        {L"\\\\.\\PhysicalDrive0", false, L"", {}},
        {L"D:a", false, L"", {}},  // relative to the drive's current folder
        {L"a\\b", false, L"", {}},
        {L"", false, L"", {}},
        {L"1:\\a", false, L"", {}},
    };
    for (const Case& c : cases) {
        std::optional<FullPath> path = SplitFullPath(c.full);
        ASSERT_EQ(path.has_value(), c.split) << std::string(c.full.begin(), c.full.end());
        if (!path) continue;
        EXPECT_EQ(path->root, c.root);
        EXPECT_EQ(path->components, c.components);
    }
}

TEST(SplitFullPath, JoinGivesEachLevelFromTheTop) {
    std::optional<FullPath> path = SplitFullPath(L"D:\\root\\Trade\\x.exe");
    ASSERT_TRUE(path);
    EXPECT_EQ(JoinComponents(*path, 0), L"D:\\");
    EXPECT_EQ(JoinComponents(*path, 1), L"D:\\root");
    EXPECT_EQ(JoinComponents(*path, 2), L"D:\\root\\Trade");
    EXPECT_EQ(JoinComponents(*path, 3), L"D:\\root\\Trade\\x.exe");
    EXPECT_EQ(JoinComponents(*path, 9), L"D:\\root\\Trade\\x.exe");
    EXPECT_EQ(ChildPath(L"D:\\", L"a"), L"D:\\a");
    EXPECT_EQ(ChildPath(L"D:\\a", L"b"), L"D:\\a\\b");
}

TEST(IsRedirectingReparsePoint, LinksAndDataReparsePoints) {
    struct Case {
        std::optional<std::uint32_t> tag;
        bool link;
    } cases[] = {
        {0xA0000003u, true},   // mount point (junction)
        {0xA000000Cu, true},   // symbolic link
        {0x80000023u, false},  // AF_UNIX socket file
        {0x80000013u, false},  // deduplicated file
        {0x9000001Au, false},  // cloud placeholder
        {0u, true},            // a reparse point whose tag was not given
        {std::nullopt, true},  // a tag that could not be read
    };
    for (const Case& c : cases) EXPECT_EQ(IsRedirectingReparsePoint(c.tag), c.link);
}

}  // namespace
}  // namespace velmora::names
