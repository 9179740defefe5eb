// The text operations on bytes. Chinese characters are written as GBK
// bytes: "\xC9\xCC\xB3\xC7" is 商城; "\xB5\x5C" is a two-byte character
// whose second byte is 0x5C, the backslash, and "\xB0\x41" one whose
// second byte is "A".
#include "services/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

const Text kMall = "\xC9\xCC\xB3\xC7";    // 商城
const Text kBackslashTrail = "\xB5\x5C";  // second byte is "\"
const Text kLetterTrail = "\xB0\x41";     // second byte is "A"

std::vector<Text> Parts(const Array<Text>& parts) { return {parts.begin(), parts.end()}; }

TEST(TextLength, CountsBytesBeforeTheNul) {
    EXPECT_EQ(TextLength(""), 0);
    EXPECT_EQ(TextLength("abc"), 3);
    EXPECT_EQ(TextLength(kMall), 4);
    EXPECT_EQ(TextLength(Text("ab\0cd", 5)), 2);
}

TEST(LeftRightText, BoundsOfTheCount) {
    struct Case {
        Text text;
        int count;
        Text left, right;
    } cases[] = {
        {"abcdef", 2, "ab", "ef"},
        {"abcdef", 0, "", ""},
        {"abcdef", -3, "", ""},
        {"abcdef", 6, "abcdef", "abcdef"},
        {"abcdef", 100, "abcdef", "abcdef"},
        {"", 5, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeftText(c.text, c.count), c.left) << c.text << " " << c.count;
        EXPECT_EQ(RightText(c.text, c.count), c.right) << c.text << " " << c.count;
    }
}

TEST(SpaceText, CountSpacesOrNothing) {
    EXPECT_EQ(SpaceText(3), "   ");
    EXPECT_EQ(SpaceText(0), "");
    EXPECT_EQ(SpaceText(-2), "");
}

TEST(ToLowerText, LowersAsciiAndKeepsSecondBytes) {
    EXPECT_EQ(ToLowerText("TradeClient.EXE"), "tradeclient.exe");
    // The "A" second byte belongs to a Chinese character and stays.
    EXPECT_EQ(ToLowerText("AB" + kLetterTrail + "CD"), "ab" + kLetterTrail + "cd");
    EXPECT_EQ(ToLowerText(kMall + "X"), kMall + "x");
    // A lone lead byte at the end does not swallow anything past the text.
    EXPECT_EQ(ToLowerText("A\xB0"), "a\xB0");
}

TEST(IntToText, DecimalWithSign) {
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(-17), "-17");
    EXPECT_EQ(IntToText(2147483647), "2147483647");
    EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
}

TEST(FindText, Table) {
    struct Case {
        Text text, sought;
        int start;
        bool ignore_case;
        int expected;
    } cases[] = {
        {"a.LNK", ".lnk", 1, true, 2},
        {"a.LNK", ".lnk", 1, false, -1},
        {"abcabc", "bc", 1, false, 2},
        {"abcabc", "bc", 3, false, 5},
        {"abcabc", "bc", 0, false, 2},
        {"abcabc", "bc", -9, false, 2},
        {"abcabc", "bc", 6, false, -1},
        {"abc", "abcd", 1, false, -1},
        {"abc", "", 1, false, 1},
        {"abc", "", 3, false, 1},
        {"abc", "", 4, false, -1},
        {"", "", 1, false, -1},
        {"", "a", 1, false, -1},
        // A match never begins on a second byte: the "\" inside the
        // character is not a backslash.
        {"x" + kBackslashTrail + "y", "\\", 1, false, -1},
        {"x" + kBackslashTrail + "\\y", "\\", 1, false, 4},
        {kLetterTrail + "A", "A", 1, false, 3},
        {kLetterTrail + "a", "A", 1, true, 3},
        // Case folding never turns one character into another.
        {"\xB0\x61", kLetterTrail, 1, true, -1},
        {"x" + kMall, kMall, 1, false, 2},
        // A start inside a character moves on to the next character.
        {kMall + kMall, kMall, 2, false, 5},
        {"a" + kMall + kMall, "\xCC\xB3", 1, false, -1},
        // A lead byte alone does not match half of a character.
        {kMall, "\xC9", 1, false, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindText(c.text, c.sought, c.start, c.ignore_case), c.expected)
            << "'" << c.text << "' '" << c.sought << "' start " << c.start << " ic "
            << c.ignore_case;
    }
}

TEST(SplitText, Table) {
    struct Case {
        Text text, separator;
        std::optional<int> limit;
        std::vector<Text> expected;
    } cases[] = {
        {"a\\\\b\\", "\\", {}, {"a", "", "b"}},
        {"\\a", "\\", {}, {"", "a"}},
        {"a,b,c", ",", {}, {"a", "b", "c"}},
        {"a,b,c", ",", 2, {"a", "b"}},
        {"a,b,c", ",", 5, {"a", "b", "c"}},
        {"a,b,c", ",", 0, {}},
        {"a,b,c", ",", -1, {}},
        {"", ",", {}, {}},
        {"abc", "", {}, {"abc"}},
        {"abc", ",", {}, {"abc"}},
        {",", ",", {}, {""}},
        {"a::b::", "::", {}, {"a", "b"}},
        {"D:\\Velmora" + kMall + "\\QX\\iOrbqarn.exe",
         "\\",
         {},
         {"D:", "Velmora" + kMall, "QX", "iOrbqarn.exe"}},
        // The 0x5C second byte is never taken for the separator.
        {"C:\\" + kBackslashTrail + "\\f", "\\", {}, {"C:", kBackslashTrail, "f"}},
        {kBackslashTrail + kBackslashTrail, "\\", {}, {kBackslashTrail + kBackslashTrail}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parts(SplitText(c.text, c.separator, c.limit)), c.expected)
            << "'" << c.text << "' at '" << c.separator << "'";
    }
}

TEST(SplitText, DefaultSeparatorIsComma) {
    EXPECT_EQ(Parts(SplitText("x,y")), (std::vector<Text>{"x", "y"}));
}

TEST(SplitRegistryPath, Table) {
    struct Case {
        Text path, key, value;
    } cases[] = {
        {"Velmora" + kMall + "\\\xB0\xB2\xD7\xB0\xC4\xBF\xC2\xBC", "Velmora" + kMall,
         "\xB0\xB2\xD7\xB0\xC4\xBF\xC2\xBC"},
        {"Software\\A\\B\\name", "Software\\A\\B", "name"},
        {"name", "", "name"},
        {"key\\", "key", ""},
        {"\\name", "", "name"},
        // The last real backslash, not the one inside the character.
        {"k\\v" + kBackslashTrail, "k", "v" + kBackslashTrail},
        {"k" + kBackslashTrail, "", "k" + kBackslashTrail},
    };
    for (const Case& c : cases) {
        RegistryPath split = SplitRegistryPath(c.path);
        EXPECT_EQ(split.key, c.key) << c.path;
        EXPECT_EQ(split.value_name, c.value) << c.path;
    }
}

}  // namespace
}  // namespace velmora
