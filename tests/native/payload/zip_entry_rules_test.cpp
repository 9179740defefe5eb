// The extraction's platform-free decisions: attribute mapping, DOS and
// Unix times, the extended-timestamp walk, output paths, folder chains and
// the entry-name checks. Chinese bytes are written as hex escapes: the
// native compiler keeps sources in UTF-8.
#include "payload/zip_entry_rules.h"

#include <gtest/gtest.h>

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

}  // namespace
