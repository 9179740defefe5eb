// The extraction's platform-free decisions: attribute mapping, DOS and
// Unix times, the extended-timestamp walk, output paths, folder chains and
// the entry-name checks. Chinese bytes are written as hex escapes: the
// native compiler keeps sources in UTF-8.
#include "payload/ansi_codec.h"
#include "payload/zip_entry_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace velmora::zip;

bool NativeLead(unsigned char b) { return b >= 0x80; }

// "礬" in code page 936: its second byte is 0x5C, the backslash.
const std::string kTrailBackslashChar = "\xB5\x5C";

// --- Attributes -----------------------------------------------------------

struct AttributeCase {
    std::uint32_t external;
    std::uint32_t expected;
    const char* what;
};

TEST(MapExternalAttributes, FollowsTheMappingTable) {
    const AttributeCase cases[] = {
        {0x00000000, 0x81, "DOS file, no bits: read-only because no Unix owner write"},
        {0x00000020, 0xA1, "DOS archive file, as the payload's files"},
        {0x00000010, 0x91, "DOS folder"},
        {0x00000030, 0xB1, "DOS folder with archive bit"},
        {0x00000002, 0x83, "DOS hidden"},
        {0x00000004, 0x85, "DOS system"},
        {0x00000001, 0x81, "DOS read-only"},
        {0x81A40000, 0x80, "Unix rw-r--r-- file: writable, nothing else"},
        {0x81240000, 0x81, "Unix r--r--r-- file: read-only"},
        {0x81A40001, 0x81, "Unix writable file with the DOS read-only bit"},
        {0x41ED0000, 0x90, "Unix folder rwxr-xr-x"},
        {0x41ED0010, 0x90, "Unix folder with the DOS folder bit too"},
        {0x416D0000, 0x91, "Unix folder r-xr-xr-x"},
        {0xFFFFFFFF, 0xB7, "every bit: folder, archive, hidden, read-only, system"},
    };
    for (const AttributeCase& c : cases) {
        EXPECT_EQ(MapExternalAttributes(c.external), c.expected) << c.what;
        EXPECT_EQ(IsFolderAttributes(MapExternalAttributes(c.external)),
                  (c.expected & kAttributeDirectory) != 0)
            << c.what;
    }
}

// --- Times ----------------------------------------------------------------

constexpr std::uint16_t DosDate(int year, int month, int day) {
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}
constexpr std::uint16_t DosTime(int hour, int minute, int second) {
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

struct DosCase {
    std::uint16_t date;
    std::uint16_t time;
    std::optional<std::uint64_t> expected;
    const char* what;
};

TEST(DosDateTimeToFileTime, ConvertsValidFieldsAndRefusesImpossibleOnes) {
    // Expected values: (Unix seconds + 11644473600) * 10^7, Unix seconds
    // from an independent calendar.
    const DosCase cases[] = {
        {DosDate(1980, 1, 1), DosTime(0, 0, 0), 119600064000000000, "first DOS day"},
        {DosDate(2024, 5, 6), DosTime(10, 20, 30), 133594644300000000, "an ordinary day"},
        {DosDate(2000, 2, 29), DosTime(12, 0, 0), 125962992000000000, "leap day of 2000"},
        {DosDate(2107, 12, 31), DosTime(23, 59, 58), 159992927980000000, "last DOS second"},
        {DosDate(2001, 2, 29), 0, std::nullopt, "29 February of a common year"},
        {DosDate(2100, 2, 29), 0, std::nullopt, "2100 is not a leap year"},
        {DosDate(2024, 4, 31), 0, std::nullopt, "31 April"},
        {DosDate(2024, 0, 1), 0, std::nullopt, "month 0"},
        {DosDate(2024, 13, 1), 0, std::nullopt, "month 13"},
        {DosDate(2024, 1, 0), 0, std::nullopt, "day 0"},
        {0, 0, std::nullopt, "an all-zero date word"},
        {DosDate(2024, 1, 1), DosTime(24, 0, 0), std::nullopt, "hour 24"},
        {DosDate(2024, 1, 1), DosTime(0, 60, 0), std::nullopt, "minute 60"},
        {DosDate(2024, 1, 1), DosTime(0, 0, 60), std::nullopt, "second 60"},
        {DosDate(2024, 1, 1), DosTime(23, 59, 58), 133486271980000000, "second 58"},
    };
    for (const DosCase& c : cases)
        EXPECT_EQ(DosDateTimeToFileTime(c.date, c.time), c.expected) << c.what;
}

// Days since 1970-01-01 by Hinnant's civil-from-days inverse, an algorithm
// unlike the one under test.
std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

TEST(DosDateTimeToFileTime, AgreesWithAnIndependentCalendarOnEveryValidDay) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int year = 1980; year <= 2107; ++year) {
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int month = 1; month <= 12; ++month) {
            const int days = kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
            for (int day = 1; day <= days; ++day) {
                const std::int64_t unix_seconds = DaysFromCivil(year, month, day) * 86400 + 45296;
                const auto expected =
                    static_cast<std::uint64_t>(unix_seconds + 11644473600) * 10000000;
                ASSERT_EQ(DosDateTimeToFileTime(DosDate(year, month, day), DosTime(12, 34, 56)),
                          expected)
                    << year << "-" << month << "-" << day;
            }
            EXPECT_FALSE(DosDateTimeToFileTime(DosDate(year, month, days + 1), 0).has_value())
                << year << "-" << month << " has no day " << days + 1;
        }
    }
}

TEST(UnixTimeToFileTime, CoversTheWholeSignedRange) {
    EXPECT_EQ(UnixTimeToFileTime(0), 116444736000000000u);
    EXPECT_EQ(UnixTimeToFileTime(1234567890), 128790414900000000u);
    EXPECT_EQ(UnixTimeToFileTime(-1), 116444735990000000u);
    EXPECT_EQ(UnixTimeToFileTime(INT32_MIN), 94969899520000000u);  // 1901-12-13 20:45:52
}

// A little-endian writer for extra fields, one call per field.
struct ExtraBuilder {
    std::vector<std::uint8_t> bytes;
    ExtraBuilder& Byte(std::uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    ExtraBuilder& U16(std::uint16_t v) { return Byte(v & 0xFF).Byte(v >> 8); }
    ExtraBuilder& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    ExtraBuilder& Block(std::uint16_t id, std::uint16_t size) { return U16(id).U16(size); }
};

constexpr std::uint16_t kUt = 0x5455;    // "U", "T" read little-endian
constexpr std::uint16_t kNtfs = 0x000A;  // NTFS times, never used
constexpr std::uint32_t kWrite = 1000000000, kAccess = 1100000000, kCreate = 1200000000;

struct ExtraCase {
    const char* what;
    ExtraBuilder extra;
    std::optional<std::int32_t> last_write, last_access, creation;
};

std::optional<std::uint64_t> FileTime(std::optional<std::int32_t> unix_seconds) {
    if (!unix_seconds) return std::nullopt;
    return UnixTimeToFileTime(*unix_seconds);
}

TEST(FindExtendedTimes, WalksTheLocalExtraField) {
    const ExtraCase cases[] = {
        {"flags 0x01: last-write only",
         ExtraBuilder().Block(kUt, 5).Byte(0x01).U32(kWrite), kWrite, {}, {}},
        {"flags 0x07: all three, in write, access, creation order",
         ExtraBuilder().Block(kUt, 13).Byte(0x07).U32(kWrite).U32(kAccess).U32(kCreate), kWrite,
         kAccess, kCreate},
        {"flags 0x07 but only the write time in the block (as local blocks often are)",
         ExtraBuilder().Block(kUt, 5).Byte(0x07).U32(kWrite).Block(kNtfs, 8).U32(kAccess).U32(kCreate),
         kWrite, {}, {}},
        {"flags 0x02: access time right after the flag byte",
         ExtraBuilder().Block(kUt, 5).Byte(0x02).U32(kAccess), {}, kAccess, {}},
        {"flags 0x05: creation follows write, access skipped",
         ExtraBuilder().Block(kUt, 9).Byte(0x05).U32(kWrite).U32(kCreate), kWrite, {}, kCreate},
        {"after an NTFS block",
         ExtraBuilder().Block(kNtfs, 4).U32(0).Block(kUt, 5).Byte(0x01).U32(kWrite), kWrite, {}, {}},
        {"only the first UT block counts",
         ExtraBuilder().Block(kUt, 5).Byte(0x01).U32(kWrite).Block(kUt, 5).Byte(0x01).U32(kAccess),
         kWrite, {}, {}},
        {"a time cut by the block's own size is not taken",
         ExtraBuilder().Block(kUt, 4).Byte(0x01).U16(1).Byte(2).Byte(3), {}, {}, {}},
        {"a block claiming more than the field holds is read only inside the field",
         ExtraBuilder().Block(kUt, 200).Byte(0x03).U32(kWrite).U16(7), kWrite, {}, {}},
        {"an earlier block overrunning the field ends the walk",
         ExtraBuilder().Block(kNtfs, 100).Block(kUt, 5).Byte(0x01).U32(kWrite), {}, {}, {}},
        {"an empty UT block", ExtraBuilder().Block(kUt, 0).U32(0), {}, {}, {}},
        {"a negative Unix time (before 1970)",
         ExtraBuilder().Block(kUt, 5).Byte(0x01).U32(0xFFFFFFFF), -1, {}, {}},
        {"identifier bytes in the other order are not UT",
         ExtraBuilder().Block(0x5554, 5).Byte(0x01).U32(kWrite), {}, {}, {}},
        {"four bytes or fewer are not walked", ExtraBuilder().Block(kUt, 0), {}, {}, {}},
        {"no bytes", ExtraBuilder(), {}, {}, {}},
    };
    for (const ExtraCase& c : cases) {
        // An exact-size heap copy, so that AddressSanitizer sees any overread.
        std::vector<std::uint8_t> exact(c.extra.bytes);
        const ExtendedTimes t = FindExtendedTimes(exact.empty() ? nullptr : exact.data(), exact.size());
        EXPECT_EQ(t.last_write, FileTime(c.last_write)) << c.what;
        EXPECT_EQ(t.last_access, FileTime(c.last_access)) << c.what;
        EXPECT_EQ(t.creation, FileTime(c.creation)) << c.what;
    }
}

TEST(ComposeEntryTimes, ReplacesOnlyTheTimesTheBlockCarries) {
    const std::uint32_t dos = static_cast<std::uint32_t>(DosDate(2024, 5, 6)) << 16 | DosTime(10, 20, 30);
    const std::uint64_t dos_value = 133594644300000000;

    EntryTimes plain = ComposeEntryTimes(dos, nullptr, 0);
    EXPECT_EQ(plain.creation, dos_value);
    EXPECT_EQ(plain.last_access, dos_value);
    EXPECT_EQ(plain.last_write, dos_value);

    ExtraBuilder write_only = ExtraBuilder().Block(kUt, 5).Byte(0x01).U32(kWrite);
    EntryTimes w = ComposeEntryTimes(dos, write_only.bytes.data(), write_only.bytes.size());
    EXPECT_EQ(w.last_write, UnixTimeToFileTime(kWrite));
    EXPECT_EQ(w.last_access, dos_value);
    EXPECT_EQ(w.creation, dos_value);

    // An impossible DOS date leaves the times the block does not carry unset.
    EntryTimes bad = ComposeEntryTimes(0, write_only.bytes.data(), write_only.bytes.size());
    EXPECT_EQ(bad.last_write, UnixTimeToFileTime(kWrite));
    EXPECT_FALSE(bad.creation.has_value());
}

// --- Paths ----------------------------------------------------------------

struct PathCase {
    std::string destination;
    std::string name;
    std::optional<std::string> expected;
    const char* what;
};

TEST(ComposeOutputPath, JoinsDestinationAndNameWithOneBackslash) {
    const std::string long_name(259 - 3, 'a');  // "D:\" + name = 259 bytes
    const PathCase cases[] = {
        {"D:\\Velmora", "QX/ICONFIG.ini", "D:\\Velmora\\QX\\ICONFIG.ini", "no trailing backslash"},
        {"D:\\Velmora\\", "QX/ICONFIG.ini", "D:\\Velmora\\QX\\ICONFIG.ini", "trailing backslash"},
        {"D:\\" + kTrailBackslashChar, "a.txt", "D:\\" + kTrailBackslashChar + "\\a.txt",
         "last character's second byte is 0x5C, not a separator"},
        {"D:\\" + kTrailBackslashChar + "\\", "a.txt", "D:\\" + kTrailBackslashChar + "\\a.txt",
         "two-byte character then a real backslash"},
        {"D:", long_name, "D:\\" + long_name, "exactly 259 bytes fits"},
        {"D:", long_name + "b", std::nullopt, "260 bytes does not"},
        {"D:\\x", "Trade/data/Sounds/", "D:\\x\\Trade\\data\\Sounds\\", "folder entry"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(ComposeOutputPath(c.destination, c.name, NativeLead), c.expected) << c.what;
}

TEST(FolderChainPrefixes, StopsAtEachRealSeparatorOnly) {
    using Prefixes = std::vector<std::string>;
    EXPECT_EQ(FolderChainPrefixes("D:\\Velmora", NativeLead), (Prefixes{"D:\\", "D:\\Velmora\\"}));
    EXPECT_EQ(FolderChainPrefixes("D:\\a\\b\\", NativeLead),
              (Prefixes{"D:\\", "D:\\a\\", "D:\\a\\b\\"}));
    const std::string chinese = "D:\\x" + kTrailBackslashChar + "y";
    EXPECT_EQ(FolderChainPrefixes(chinese, NativeLead), (Prefixes{"D:\\", chinese + "\\"}));
    EXPECT_EQ(FolderChainPrefixes("D:\\" + kTrailBackslashChar, NativeLead),
              (Prefixes{"D:\\", "D:\\" + kTrailBackslashChar + "\\"}));
    EXPECT_EQ(FolderChainPrefixes("", NativeLead), (Prefixes{"\\"}));
}

TEST(EndsWithBackslash, IsTwoByteAware) {
    EXPECT_TRUE(EndsWithBackslash("D:\\", NativeLead));
    EXPECT_FALSE(EndsWithBackslash("D:\\x", NativeLead));
    EXPECT_FALSE(EndsWithBackslash("D:\\" + kTrailBackslashChar, NativeLead));
    EXPECT_TRUE(EndsWithBackslash("D:\\" + kTrailBackslashChar + "\\", NativeLead));
    EXPECT_FALSE(EndsWithBackslash("", NativeLead));
}

// --- Entry names ----------------------------------------------------------

struct NameCase {
    std::string name;
    NameProblem expected;
    const char* what;
};

TEST(CheckEntryName, RefusesEveryUnsafeClassAndKeepsLegalNames) {
    const NameCase cases[] = {
        {"QX/ICONFIG.ini", NameProblem::kNone, "ordinary file"},
        {"Trade/data/Sounds/", NameProblem::kNone, "folder entry"},
        {"QX/a..b.txt", NameProblem::kNone, "two dots inside a name"},
        {".hidden", NameProblem::kNone, "leading dot"},
        {"QX/..hidden", NameProblem::kNone, "leading dots then letters"},
        {"QX/console.ini", NameProblem::kNone, "starts like a device, is not one"},
        {"QX/com10", NameProblem::kNone, "COM10 is no device"},
        {"QX/\xB0\xB2\xD7\xB0.txt", NameProblem::kNone, "Chinese name"},
        {"QX/" + kTrailBackslashChar + ".txt", NameProblem::kNone, "second byte 0x5C"},
        {"", NameProblem::kEmpty, "empty"},
        {"/etc/passwd", NameProblem::kRooted, "absolute Unix"},
        {"\\Windows\\x.dll", NameProblem::kRooted, "rooted Windows"},
        {"\\\\server\\share\\x", NameProblem::kRooted, "UNC"},
        {"//server/share/x", NameProblem::kRooted, "UNC with slashes"},
        {"C:/x.exe", NameProblem::kColon, "drive prefix"},
        {"C:x.exe", NameProblem::kColon, "drive-relative"},
        {"QX/a.txt:stream", NameProblem::kColon, "alternate data stream"},
        {"../x", NameProblem::kDotsOnlyComponent, "leading .."},
        {"QX/../../x", NameProblem::kDotsOnlyComponent, "inner .."},
        {"QX\\..\\x", NameProblem::kDotsOnlyComponent, ".. with backslashes"},
        {"QX/..", NameProblem::kDotsOnlyComponent, "trailing .."},
        {"QX/.. /x", NameProblem::kDotsOnlyComponent, ".. with a trailing space"},
        {"QX/.../x", NameProblem::kDotsOnlyComponent, "three dots"},
        {"QX/./x", NameProblem::kDotsOnlyComponent, "single dot"},
        {"QX//x", NameProblem::kEmptyComponent, "empty component"},
        {std::string("QX/a\0b", 6), NameProblem::kControlCharacter, "NUL inside"},
        {"QX/a\x01", NameProblem::kControlCharacter, "0x01"},
        {"QX/a\x1F", NameProblem::kControlCharacter, "0x1F"},
        {"QX/a\x7F", NameProblem::kControlCharacter, "DEL"},
        {"QX/a\nb", NameProblem::kControlCharacter, "newline"},
        {"QX/*.dll", NameProblem::kWildcard, "star"},
        {"QX/a?.dll", NameProblem::kWildcard, "question mark"},
        {"CON", NameProblem::kReservedDevice, "CON"},
        {"QX/con.txt", NameProblem::kReservedDevice, "con with extension"},
        {"QX/Prn", NameProblem::kReservedDevice, "PRN mixed case"},
        {"QX/aux.tar.gz", NameProblem::kReservedDevice, "AUX, two extensions"},
        {"nul/x", NameProblem::kReservedDevice, "NUL as a folder"},
        {"QX/COM1", NameProblem::kReservedDevice, "COM1"},
        {"QX/com9.log", NameProblem::kReservedDevice, "COM9"},
        {"QX/LPT1", NameProblem::kReservedDevice, "LPT1"},
        {"QX/lpt9.txt", NameProblem::kReservedDevice, "LPT9"},
        {"QX/CON .txt", NameProblem::kReservedDevice, "space before the extension"},
        // A lead byte before "/" hides the separator from a two-byte scan;
        // the byte-wise scan still sees "..".
        {"\x81/../x", NameProblem::kDotsOnlyComponent, "lead byte then separator"},
        // A second byte 0x5C read byte-wise splits off "..": refused, as the
        // conservative reading wins.
        {"\xB5\\..", NameProblem::kDotsOnlyComponent, "0x5C second byte before dots"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(CheckEntryName(c.name, NativeLead), c.expected) << c.what;
}

TEST(ProgressPercent, TruncatesAndNeverDividesByZero) {
    EXPECT_EQ(ProgressPercent(0, 3), 0);
    EXPECT_EQ(ProgressPercent(2, 3), 66);
    EXPECT_EQ(ProgressPercent(3, 3), 100);
    EXPECT_EQ(ProgressPercent(157, 158), 99);
    EXPECT_EQ(ProgressPercent(1, 7), 14);
    EXPECT_EQ(ProgressPercent(0, 0), 0);
}

// --- Names as Windows sees them (code page 936 through iconv) -------------

const AnsiCodec& Cp936() { return velmora::zip::SystemAnsiCodec(); }

TEST(DecodeUtf8, AcceptsOnlyShortestFormsOfScalarValues) {
    struct Case {
        std::string utf8;
        std::optional<std::u16string> expected;
        const char* what;
    } cases[] = {
        {"QX/a.txt", u"QX/a.txt", "ASCII"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587", "two Chinese characters"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "four bytes become a surrogate pair"},
        {"\xC0\xAF", std::nullopt, "overlong slash"},
        {"\xE0\x80\xAF", std::nullopt, "overlong slash in three bytes"},
        {"\xED\xA0\x80", std::nullopt, "an encoded surrogate"},
        {"\xF4\x90\x80\x80", std::nullopt, "above U+10FFFF"},
        {"\xE4\xB8", std::nullopt, "cut sequence"},
        {"\xD6\xD0\xCE\xC4", std::nullopt, "code page 936 bytes are no UTF-8"},
        {"\x80", std::nullopt, "lone continuation byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeUtf8(c.utf8), c.expected) << c.what;
        if (c.expected) EXPECT_EQ(EncodeUtf8(*c.expected), c.utf8) << c.what;
    }
}

// A Unicode Path block (0x7075) for `raw`, version 1, with the CRC-32 of
// `crc_of` (the raw name, unless a test wants a stale block).
std::vector<std::uint8_t> UnicodePathBlock(const std::string& crc_of, const std::string& utf8,
                                           std::uint8_t version = 1) {
    ExtraBuilder b;
    b.Block(0x7075, static_cast<std::uint16_t>(5 + utf8.size()))
        .Byte(version)
        .U32(Crc32(reinterpret_cast<const std::uint8_t*>(crc_of.data()), crc_of.size()));
    for (char c : utf8) b.Byte(static_cast<std::uint8_t>(c));
    return b.bytes;
}

TEST(DecodeEntryName, GivesTheExactCodePageNameOrRefuses) {
    const std::string utf8_name = "QX/\xE4\xB8\xAD\xE6\x96\x87.txt";  // QX/中文.txt
    const std::string gbk_name = "QX/\xD6\xD0\xCE\xC4.txt";
    struct Case {
        std::string raw;
        std::uint16_t flags;
        std::vector<std::uint8_t> extra;
        NameProblem problem;
        NameSource source;
        std::string ansi;
        const char* what;
    } cases[] = {
        {utf8_name, kFlagUtf8, {}, NameProblem::kNone, NameSource::kUtf8Flag, gbk_name,
         "flagged Chinese"},
        {"\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", kFlagUtf8, {}, NameProblem::kNone,
         NameSource::kUtf8Flag, "\xA5\xC7\xA9\x60\xA5\xBF", "flagged Japanese, long vowel mark"},
        {"caf\xC3\xA9", kFlagUtf8, {}, NameProblem::kNone, NameSource::kUtf8Flag,
         "caf\xA8\xA6", "flagged pinyin accent"},
        {"QX/a.txt", kFlagUtf8, {}, NameProblem::kNone, NameSource::kUtf8Flag, "QX/a.txt",
         "flagged ASCII"},
        {gbk_name, 0, {}, NameProblem::kNone, NameSource::kCodePage, gbk_name,
         "unflagged code page 936, as Windows tools write"},
        {"\xB5\x5C.txt", 0, {}, NameProblem::kNone, NameSource::kCodePage, "\xB5\x5C.txt",
         "second byte 0x5C"},
        {"ni\xC3\xB1o", kFlagUtf8, {}, NameProblem::kNotInCodePage, NameSource::kUtf8Flag, "",
         "n with tilde is not in code page 936"},
        {"cafe\xCC\x81", kFlagUtf8, {}, NameProblem::kNotInCodePage, NameSource::kUtf8Flag, "",
         "decomposed accent, as macOS writes"},
        {"\xF0\x9F\x98\x80.txt", kFlagUtf8, {}, NameProblem::kNotInCodePage,
         NameSource::kUtf8Flag, "", "emoji"},
        {"\xEE\x80\x80.txt", kFlagUtf8, {}, NameProblem::kNotInCodePage, NameSource::kUtf8Flag,
         "", "private use, which only the Windows table maps"},
        {"\xC2\xB7", kFlagUtf8, {}, NameProblem::kNone, NameSource::kUtf8Flag, "\xA1\xA4",
         "middle dot"},
        {gbk_name, kFlagUtf8, {}, NameProblem::kInvalidUtf8, NameSource::kUtf8Flag, "",
         "flagged but code page bytes"},
        {"QX/a\xCC", 0, {}, NameProblem::kInvalidCodePage, NameSource::kCodePage, "",
         "a lead byte at the end"},
        {"\xA1\x40", 0, {}, NameProblem::kInvalidCodePage, NameSource::kCodePage, "",
         "user-defined area"},
        {utf8_name, 0, UnicodePathBlock(utf8_name, utf8_name), NameProblem::kNone,
         NameSource::kUnicodePath, gbk_name, "raw UTF-8 with a Unicode Path block (Info-ZIP)"},
        {gbk_name, 0, UnicodePathBlock("QX/old.txt", utf8_name), NameProblem::kNone,
         NameSource::kCodePage, gbk_name, "a stale Unicode Path block is ignored"},
        {gbk_name, 0, UnicodePathBlock(gbk_name, utf8_name, 2), NameProblem::kNone,
         NameSource::kCodePage, gbk_name, "an unknown version is ignored"},
        {"QX/a.txt", 0, UnicodePathBlock("QX/a.txt", "QX/\xC3\xB1.txt"),
         NameProblem::kNotInCodePage, NameSource::kUnicodePath, "",
         "the block's name is what must fit"},
    };
    for (const Case& c : cases) {
        const DecodedName name =
            DecodeEntryName(c.raw, c.flags, c.extra.data(), c.extra.size(), Cp936());
        EXPECT_EQ(name.problem, c.problem) << c.what;
        EXPECT_EQ(name.source, c.source) << c.what;
        if (c.problem == NameProblem::kNone) EXPECT_EQ(name.ansi, c.ansi) << c.what;
    }
}

TEST(CheckWindowsName, RefusesWhatWindowsWouldRefuseOrChange) {
    const std::pair<std::u16string, NameProblem> cases[] = {
        {u"QX/a.txt", NameProblem::kNone},       {u"QX/", NameProblem::kNone},
        {u" leading space", NameProblem::kNone}, {u"a<b", NameProblem::kReservedCharacter},
        {u"a>b", NameProblem::kReservedCharacter}, {u"a\"b", NameProblem::kReservedCharacter},
        {u"QX/a|b", NameProblem::kReservedCharacter}, {u"QX./a", NameProblem::kTrailingDotOrSpace},
        {u"QX/a.", NameProblem::kTrailingDotOrSpace}, {u"QX/a ", NameProblem::kTrailingDotOrSpace},
        {u"QX /", NameProblem::kTrailingDotOrSpace},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(CheckWindowsName(name), expected) << EncodeUtf8(name);
}

EntryHeader Header(const std::string& name, std::uint64_t size = 0, std::uint32_t external = 0x20,
                   std::uint16_t flags = 0, std::uint16_t method = 8) {
    EntryHeader h;
    h.raw_name = name;
    h.flags = flags;
    h.method = method;
    h.external = external;
    h.uncompressed_size = size;
    return h;
}

// Archives given entry by entry; the verdict on the last one.
TEST(ArchivePlan, DecidesEachEntryAsWindowsWouldStoreIt) {
    const std::string long_folder(240, 'f');
    struct Case {
        std::vector<EntryHeader> entries;
        EntryProblem expected;
        bool folder;
        const char* what;
    } cases[] = {
        {{Header("QX/")}, EntryProblem::kNone, true, "folder entry with attributes 0"},
        {{Header("QX", 0, 0x10)}, EntryProblem::kNone, true, "directory bit without a slash"},
        {{Header("QX/", 0, 0x41ED0000)}, EntryProblem::kNone, true, "Unix folder"},
        {{Header("QX/", 5)}, EntryProblem::kFolderWithData, true, "folder name carrying data"},
        {{Header("QX", 5, 0x10)}, EntryProblem::kFolderWithData, true,
         "directory bit on an entry with data"},
        {{Header("QX/"), Header("qx/")}, EntryProblem::kCaseCollision, true, "folders by case"},
        {{Header("QX/"), Header("QX/a.txt", 1), Header("QX/A.TXT", 1)},
         EntryProblem::kCaseCollision, false, "files by case"},
        {{Header("QX/"), Header("qx/a.txt", 1)}, EntryProblem::kCaseCollision, false,
         "file under a folder spelled otherwise"},
        {{Header("\xA6\xC1/"), Header("\xA6\xA1/")}, EntryProblem::kCaseCollision, true,
         "Greek alpha and Alpha"},
        {{Header("\xA3\xE1/"), Header("\xA3\xC1/")}, EntryProblem::kCaseCollision, true,
         "full-width a and A"},
        {{Header("QX/"), Header("QX/a", 1), Header("QX/a/")}, EntryProblem::kFileFolderClash, true,
         "folder after a file of the same name"},
        {{Header("QX/"), Header("QX/a/"), Header("QX/a", 1)}, EntryProblem::kFileFolderClash,
         false, "file after a folder of the same name"},
        {{Header("QX/"), Header("QX/a", 1), Header("QX/a/b", 1)}, EntryProblem::kFileFolderClash,
         false, "a file used as a folder"},
        {{Header("QX/"), Header("QX/a.txt", 1), Header("QX/a.txt", 1)}, EntryProblem::kDuplicate,
         false, "the same file twice"},
        {{Header("QX/"), Header("QX/")}, EntryProblem::kNone, true, "the same folder twice"},
        {{Header("QX/a.txt", 1)}, EntryProblem::kNoFolderEntry, false, "no folder entry"},
        {{Header("a.txt", 1, 0x20, kFlagEncrypted)}, EntryProblem::kEncrypted, false, "encrypted"},
        {{Header("a.txt", 1, 0x20, kFlagStrongEncryption | kFlagEncrypted)},
         EntryProblem::kEncrypted, false, "strong encryption"},
        {{Header("a.txt", 1, 0x20, 0, 14)}, EntryProblem::kUnsupportedMethod, false, "LZMA"},
        {{Header("a.txt", 1, 0x20, kFlagDataDescriptor)}, EntryProblem::kNone, false,
         "data descriptor"},
        {{Header("a?.txt", 1)}, EntryProblem::kName, false, "wildcard"},
        {{Header("a.txt.", 1)}, EntryProblem::kName, false, "trailing dot"},
        {{Header("CON .txt", 1)}, EntryProblem::kName, false, "device before a space"},
        {{Header(long_folder + "/")}, EntryProblem::kFolderPathTooLong, true,
         "folder beyond CreateDirectoryA's limit"},
        {{Header(std::string(230, 'f') + "/")}, EntryProblem::kNone, true,
         "folder within the limit"},
        {{Header(std::string(250, 'n'), 1)}, EntryProblem::kPathTooLong, false,
         "file path beyond 259 bytes"},
    };
    for (const Case& c : cases) {
        ArchivePlan plan("X:\\Velmora\xC9\xCC\xB3\xC7", Cp936(), true);
        PlannedEntry last;
        for (const EntryHeader& h : c.entries) last = plan.Admit(h);
        EXPECT_EQ(last.problem, c.expected) << c.what;
        if (c.expected == EntryProblem::kNone) EXPECT_EQ(last.is_folder, c.folder) << c.what;
    }
}

TEST(ArchivePlan, AtRunTimeLeavesMissingFoldersToTheFileSystem) {
    ArchivePlan plan("D:\\x", Cp936(), false);
    EXPECT_EQ(plan.Admit(Header("QX/a.txt", 1)).problem, EntryProblem::kNone);
    EXPECT_EQ(plan.Admit(Header("qx/b.txt", 1)).problem, EntryProblem::kCaseCollision);
    const PlannedEntry flagged = plan.Admit(Header("QX/\xE4\xB8\xAD.txt", 1, 0x20, kFlagUtf8));
    EXPECT_EQ(flagged.problem, EntryProblem::kNone);
    EXPECT_EQ(flagged.output_path, "D:\\x\\QX\\\xD6\xD0.txt");
}

TEST(PassesArchiveTest, NeedsALocalHeaderWithANamedFirstEntry) {
    std::vector<std::uint8_t> head = {0x50, 0x4B, 0x03, 0x04};
    head.resize(32);
    EXPECT_FALSE(PassesArchiveTest(head.data(), head.size())) << "empty first name";
    head[26] = 1;  // name length
    EXPECT_TRUE(PassesArchiveTest(head.data(), head.size()));
    EXPECT_FALSE(PassesArchiveTest(head.data(), 31)) << "31 bytes";
    head[27] = 0x80;  // name length 0x8001: the signed value is negative
    EXPECT_FALSE(PassesArchiveTest(head.data(), head.size()));
}

TEST(HasWholeEndRecord, WantsTheLastSignatureFollowedByTwentyTwoBytes) {
    std::vector<std::uint8_t> tail(40, 0);
    const std::uint8_t signature[] = {0x50, 0x4B, 0x05, 0x06};
    std::copy(signature, signature + 4, tail.begin() + 18);
    EXPECT_TRUE(HasWholeEndRecord(tail.data(), tail.size())) << "22 bytes from the signature";
    EXPECT_FALSE(HasWholeEndRecord(tail.data(), tail.size() - 1)) << "one byte short";
    std::copy(signature, signature + 4, tail.begin() + 30);
    EXPECT_FALSE(HasWholeEndRecord(tail.data(), tail.size())) << "a later, cut record wins";
    EXPECT_FALSE(HasWholeEndRecord(tail.data(), 3));
}

}  // namespace
