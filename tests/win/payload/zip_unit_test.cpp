// ExtractArchive on hand-built archives: argument checks and the archive
// test, stored and deflated entries, attributes and times, progress,
// unsafe names, damaged data, files replaced or held open. Each test works
// in its own folder on the sandbox's drive D:.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "payload/entry_output.h"
#include "payload/zip_entry_rules.h"
#include "payload/zip_unit.h"
#include "services/win32_handles.h"
#include "tests/win/payload/zip_fixture.h"
#include "tests/win/test_args.h"

namespace {

using velmora::ZipUnit;
using velmora::test::BuildZip;
using velmora::test::Bytes;
using velmora::test::FixtureEntry;
using velmora::test::ToBytes;
using velmora::test::UtBlock;

const char kTestRoot[] = "D:\\zip-unit";

// Attributes an extracted file must not keep. The archive bit cannot be
// checked here: Wine reports it on every regular file.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

void RemoveTree(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileA(path.c_str());
        return;
    }
    WIN32_FIND_DATAA found;
    velmora::win32::UniqueFind find(FindFirstFileA((path + "\\*").c_str(), &found));
    if (find) {
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") RemoveTree(path + "\\" + name);
        } while (FindNextFileA(find.get(), &found));
    }
    find.reset();
    RemoveDirectoryA(path.c_str());
}

// A fresh, empty folder for one test.
std::string Workspace() {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(kTestRoot, nullptr);
    const std::string path = std::string(kTestRoot) + "\\" + name;
    RemoveTree(path);
    EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    return path;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    velmora::win32::UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                          nullptr));
}

std::string ReadText(const std::string& path) {
    velmora::win32::UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return "<missing>";
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    return text;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    velmora::win32::UniqueFind find(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!find) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find.get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

std::uint64_t Value(const FILETIME& t) {
    return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
}

WIN32_FILE_ATTRIBUTE_DATA Stat(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) << path;
    return data;
}

std::uint64_t DosFileTime(std::uint16_t date, std::uint16_t time) {
    FILETIME t{};
    EXPECT_TRUE(DosDateTimeToFileTime(date, time, &t));
    return Value(t);
}

struct Outcome {
    int result = 0;
    std::vector<int> percents;
    std::vector<std::string> paths;
};

// Writes the archive next to the destination and extracts it, recording
// every progress report.
Outcome Extract(const std::string& work, const Bytes& archive, const std::string& destination,
                std::optional<bool> handler_answer = std::nullopt) {
    const std::string zip = work + "\\archive.zip";
    WriteBytes(zip, archive);
    ZipUnit unit;
    Outcome outcome;
    unit.SetProgressHandler([&](int percent) -> std::optional<bool> {
        outcome.percents.push_back(percent);
        outcome.paths.push_back(unit.CurrentPath());
        return handler_answer;
    });
    outcome.result = unit.ExtractArchive(zip, destination);
    return outcome;
}

// --- Arguments and the archive test --------------------------------------

TEST(ExtractArchive, RefusesMissingArgumentsAndMissingArchivesWithoutTouchingAnything) {
    const std::string work = Workspace();
    const std::string zip = work + "\\archive.zip";
    WriteBytes(zip, BuildZip({FixtureEntry::File("a.txt", "a")}));
    const std::string dest = work + "\\dest";
    struct Case {
        std::optional<std::string> archive, destination;
        const char* what;
    } cases[] = {
        {std::nullopt, dest, "no archive path"},
        {zip, std::nullopt, "no destination"},
        {zip, std::string(), "empty destination"},
        {std::string(), dest, "empty archive path"},
        {work + "\\missing.zip", dest, "nothing at the archive path"},
    };
    for (const Case& c : cases) {
        ZipUnit unit;
        EXPECT_EQ(unit.ExtractArchive(c.archive, c.destination), ZipUnit::kCannotStart) << c.what;
        EXPECT_FALSE(Exists(dest)) << c.what;
    }
    EXPECT_FALSE(Exists("D:\\a.txt"));
}

TEST(ExtractArchive, FailsTheArchiveTestForShortOrForeignFiles) {
    const std::string work = Workspace();
    Bytes valid = BuildZip({FixtureEntry::File("a.txt", "hello")});
    Bytes empty_name_first = BuildZip({FixtureEntry::File("", "x")});
    Bytes foreign = valid;
    foreign[3] = 0x05;  // "PK\3\5" is no local header
    struct Case {
        Bytes bytes;
        const char* what;
    } cases[] = {
        {Bytes(valid.begin(), valid.begin() + 31), "31 bytes that begin like an archive"},
        {foreign, "wrong signature"},
        {empty_name_first, "first entry's name is empty: value at offset 24 is 0"},
        {Bytes(valid.begin(), valid.begin() + 40), "local header without any directory"},
        // The reader reads the missing fields as zeros: "no entries".
        {Bytes(valid.begin(), valid.end() - 17), "end record cut after its signature"},
    };
    for (const Case& c : cases) {
        const std::string dest = work + "\\dest";
        EXPECT_EQ(Extract(work, c.bytes, dest).result, ZipUnit::kFailed) << c.what;
        EXPECT_EQ(Names(dest), std::vector<std::string>()) << c.what;
        RemoveTree(dest);
    }
}

TEST(ExtractArchive, FailsWhenTheDestinationChainCannotBeCreated) {
    const std::string work = Workspace();
    WriteBytes(work + "\\file", ToBytes("x"));
    EXPECT_EQ(Extract(work, BuildZip({FixtureEntry::File("a.txt", "a")}), work + "\\file\\dest").result,
              ZipUnit::kFailed);
}

// --- A good archive -------------------------------------------------------

std::vector<FixtureEntry> SmallTree() {
    std::vector<FixtureEntry> entries = {
        FixtureEntry::Folder("QX/"),
        FixtureEntry::File("QX/deflated.txt", std::string(50000, 'q') + "end", 8),
        FixtureEntry::File("QX/stored.txt", "stored bytes", 0),
        FixtureEntry::Folder("QX/USERS/"),
        FixtureEntry::File("QX/USERS/empty.bin", "", 0),
    };
    entries[2].external = 0x27;  // archive, system, hidden, read-only
    return entries;
}

TEST(ExtractArchive, WritesStoredAndDeflatedEntriesWithNormalAttributesAndDosTimes) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    const Outcome run = Extract(work, BuildZip(SmallTree()), dest);
    ASSERT_EQ(run.result, ZipUnit::kExtracted);

    const std::uint64_t dos = DosFileTime(SmallTree()[1].dos_date, SmallTree()[1].dos_time);
    for (const char* name : {"QX\\deflated.txt", "QX\\stored.txt", "QX\\USERS\\empty.bin"}) {
        const WIN32_FILE_ATTRIBUTE_DATA data = Stat(dest + "\\" + name);
        EXPECT_EQ(data.dwFileAttributes & kKeptAttributes, 0u) << name;
        EXPECT_EQ(Value(data.ftLastWriteTime), dos) << name << " last-write is the DOS time as UTC";
    }
    EXPECT_EQ(ReadText(dest + "\\QX\\deflated.txt"), std::string(50000, 'q') + "end");
    EXPECT_EQ(ReadText(dest + "\\QX\\stored.txt"), "stored bytes");
    EXPECT_EQ(ReadText(dest + "\\QX\\USERS\\empty.bin"), "");
    EXPECT_EQ(Names(dest + "\\QX"), (std::vector<std::string>{"USERS", "deflated.txt", "stored.txt"}));
}

TEST(ExtractArchive, ReportsTruncatedPercentagesThenOneHundred) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    const Outcome run = Extract(work, BuildZip(SmallTree()), dest);
    ASSERT_EQ(run.result, ZipUnit::kExtracted);
    EXPECT_EQ(run.percents, (std::vector<int>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(run.paths[1], dest + "\\QX\\deflated.txt");
    EXPECT_EQ(run.paths[3], dest + "\\QX\\USERS\\");
}

TEST(ExtractArchive, AHandlerReturningFalseStopsAfterTheCurrentEntry) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    const Outcome run = Extract(work, BuildZip(SmallTree()), dest, false);
    EXPECT_EQ(run.result, ZipUnit::kExtracted);
    EXPECT_EQ(run.percents, std::vector<int>{0}) << "no further entry and no final report";
    EXPECT_TRUE(Exists(dest + "\\QX"));
    EXPECT_FALSE(Exists(dest + "\\QX\\deflated.txt"));
}

TEST(ExtractArchive, AnArchiveWithNoEntriesReportsOnlyTheFinalHundred) {
    const std::string work = Workspace();
    // One local header so that the archive test passes, but an end record
    // that lists no entries.
    Bytes one = BuildZip({FixtureEntry::File("a.txt", "a", 0)});
    Bytes bytes(one.begin(), one.begin() + 36);  // local header, name, one data byte
    Bytes end = BuildZip({});
    bytes.insert(bytes.end(), end.begin(), end.end());
    bytes[bytes.size() - 6] = 36;  // central directory offset: right after the local entry
    const Outcome run = Extract(work, bytes, work + "\\dest");
    EXPECT_EQ(run.result, ZipUnit::kExtracted);
    EXPECT_EQ(run.percents, std::vector<int>{100});
}

TEST(ExtractArchive, TrailingBackslashOnTheDestinationGivesTheSamePaths) {
    const std::string work = Workspace();
    const Outcome plain = Extract(work, BuildZip(SmallTree()), work + "\\plain");
    const Outcome slashed = Extract(work, BuildZip(SmallTree()), work + "\\slashed\\");
    ASSERT_EQ(plain.result, ZipUnit::kExtracted);
    ASSERT_EQ(slashed.result, ZipUnit::kExtracted);
    EXPECT_EQ(slashed.paths[1], work + "\\slashed\\QX\\deflated.txt");
    EXPECT_EQ(Names(work + "\\slashed\\QX"), Names(work + "\\plain\\QX"));
}

TEST(ExtractArchive, ChineseDestinationWhoseSecondByteIsBackslashIsOneFolder) {
    const std::string work = Workspace();
    // "礬商城" in code page 936: the first character's second byte is 0x5C.
    const std::string folder = "\xB5\x5C\xC9\xCC\xB3\xC7";
    const Outcome run = Extract(work, BuildZip(SmallTree()), work + "\\" + folder);
    ASSERT_EQ(run.result, ZipUnit::kExtracted);
    EXPECT_EQ(Names(work), (std::vector<std::string>{"archive.zip", folder}));
    EXPECT_EQ(ReadText(work + "\\" + folder + "\\QX\\stored.txt"), "stored bytes");
}

TEST(ExtractArchive, ReplacesReadOnlyHiddenSystemCopiesFromAnEarlierRun) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    ASSERT_EQ(Extract(work, BuildZip(SmallTree()), dest).result, ZipUnit::kExtracted);
    const std::string stored = dest + "\\QX\\stored.txt";
    SetFileAttributesA(stored.c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesA((dest + "\\QX\\deflated.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    std::vector<FixtureEntry> second = SmallTree();
    second[2].data = ToBytes("new content");
    ASSERT_EQ(Extract(work, BuildZip(second), dest).result, ZipUnit::kExtracted);
    EXPECT_EQ(ReadText(stored), "new content");
    EXPECT_EQ(GetFileAttributesA(stored.c_str()) & kKeptAttributes, 0u);
}

TEST(ExtractArchive, AFileWithoutItsFolderFailsAndKeepsEarlierEntries) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    const Outcome run = Extract(
        work, BuildZip({FixtureEntry::File("first.txt", "1"), FixtureEntry::File("QX/a.txt", "a")}),
        dest);
    EXPECT_EQ(run.result, ZipUnit::kFailed);
    EXPECT_EQ(ReadText(dest + "\\first.txt"), "1");
    EXPECT_EQ(run.percents.back(), 100) << "the final report follows a failure too";
}

// --- Times ----------------------------------------------------------------

TEST(ExtractArchive, ExtendedTimestampReplacesOnlyTheTimesItCarries) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    const std::uint32_t write = 1500000000, access = 1600000000, create = 1400000000;
    FixtureEntry only_write = FixtureEntry::File("w.txt", "w");
    only_write.local_extra = UtBlock(0x01, {write});
    FixtureEntry all_three = FixtureEntry::File("all.txt", "all", 0);
    all_three.local_extra = UtBlock(0x07, {write, access, create});
    ASSERT_EQ(Extract(work, BuildZip({only_write, all_three}), dest).result, ZipUnit::kExtracted);

    const std::uint64_t dos = DosFileTime(only_write.dos_date, only_write.dos_time);
    const WIN32_FILE_ATTRIBUTE_DATA w = Stat(dest + "\\w.txt");
    EXPECT_EQ(Value(w.ftLastWriteTime), velmora::zip::UnixTimeToFileTime(write));
    EXPECT_EQ(Value(w.ftLastAccessTime), dos);
    const WIN32_FILE_ATTRIBUTE_DATA a = Stat(dest + "\\all.txt");
    EXPECT_EQ(Value(a.ftLastWriteTime), velmora::zip::UnixTimeToFileTime(write));
    EXPECT_EQ(Value(a.ftLastAccessTime), velmora::zip::UnixTimeToFileTime(access));
}

bool IsFebruary29OfCommonYear(std::uint32_t date) {
    const int year = 1980 + static_cast<int>(date >> 9);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return ((date >> 5) & 0x0F) == 2 && (date & 0x1F) == 29 && !leap;
}

// The platform-free conversion against the system's own, on every date word
// with times that are valid, and invalid in each field. Wine turns
// 29 February of a common year into 1 March where Windows refuses it; that
// day is left to the native table.
TEST(DosDateTimeToFileTime, AgreesWithTheSystemConversion) {
    const std::uint16_t times[] = {0, (23 << 11) | (59 << 5) | 29, (12 << 11) | (34 << 5) | 28,
                                   24 << 11, 60 << 5, 30, 31};
    int disagreements = 0;
    for (std::uint32_t date = 0; date <= 0xFFFF; ++date) {
        if (IsFebruary29OfCommonYear(date)) continue;
        for (std::uint16_t time : times) {
            FILETIME system{};
            const BOOL ok = DosDateTimeToFileTime(static_cast<WORD>(date), time, &system);
            const auto ours = velmora::zip::DosDateTimeToFileTime(static_cast<std::uint16_t>(date), time);
            const bool same = ok ? ours.has_value() && *ours == Value(system) : !ours.has_value();
            if (!same && ++disagreements <= 5)
                ADD_FAILURE() << std::hex << "date 0x" << date << " time 0x" << time
                              << ": system " << (ok ? "converts" : "refuses");
        }
    }
}

// --- Unsafe names ---------------------------------------------------------

TEST(ExtractArchive, RefusesUnsafeNamesAndWritesNothingForThemOrAfterThem) {
    const std::string work = Workspace();
    struct Case {
        std::string name;
        const char* what;
    } cases[] = {
        {"../escape.txt", "parent component"},
        {"QX/../../escape.txt", "parent components inside"},
        {"QX\\..\\..\\escape.txt", "parent components with backslashes"},
        {"/escape.txt", "rooted with slash"},
        {"\\escape.txt", "rooted with backslash"},
        {"D:/zip-unit/escape.txt", "drive prefix"},
        {"//server/share/escape.txt", "UNC"},
        {"QX/a.txt:escape", "alternate data stream"},
        {"QX/a\x01.txt", "control character"},
        {"QX/con.txt", "device with extension"},
        {"QX/LPT1", "printer device"},
        {"QX/COM9.log", "serial device"},
        {std::string(250, 'n'), "longer than the path buffer"},
        {"QX/a\xCC", "a lead byte with nothing after it"},
        {"QX/\x84 a.txt", "a lead byte before a byte that cannot follow it"},
    };
    for (const Case& c : cases) {
        const std::string dest = work + "\\case\\dest";
        FixtureEntry bad = FixtureEntry::File(c.name, "unsafe");
        const Outcome run = Extract(
            work,
            BuildZip({FixtureEntry::Folder("QX/"), FixtureEntry::File("QX/first.txt", "1"), bad,
                      FixtureEntry::File("QX/last.txt", "3")}),
            dest);
        EXPECT_EQ(run.result, ZipUnit::kFailed) << c.what;
        EXPECT_EQ(ReadText(dest + "\\QX\\first.txt"), "1") << c.what;
        EXPECT_EQ(Names(dest), std::vector<std::string>{"QX"}) << c.what;
        EXPECT_EQ(Names(dest + "\\QX"), std::vector<std::string>{"first.txt"}) << c.what;
        EXPECT_EQ(Names(work + "\\case"), std::vector<std::string>{"dest"}) << c.what;
        EXPECT_FALSE(Exists(std::string(kTestRoot) + "\\escape.txt")) << c.what;
        EXPECT_FALSE(Exists("D:\\escape.txt")) << c.what;
        EXPECT_FALSE(Exists("C:\\escape.txt")) << c.what;
        RemoveTree(work + "\\case");
    }
}

TEST(ExtractArchive, KeepsNamesThatOnlyLookUnusual) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    const Outcome run = Extract(work,
                                BuildZip({FixtureEntry::File("a..b.txt", "1"),
                                          FixtureEntry::File(".hidden", "2"),
                                          FixtureEntry::File("console.ini", "3")}),
                                dest);
    EXPECT_EQ(run.result, ZipUnit::kExtracted);
    EXPECT_EQ(Names(dest), (std::vector<std::string>{".hidden", "a..b.txt", "console.ini"}));
}

// --- Names written as Windows stores them ---------------------------------

// "中文" in UTF-8 and in code page 936.
const char kChineseUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87";
const char kChineseGbk[] = "\xD6\xD0\xCE\xC4";

FixtureEntry Flagged(FixtureEntry e) {
    e.flags = 0x0800;
    return e;
}

TEST(ExtractArchive, FlaggedUtf8NamesAreWrittenUnderTheirCodePageNames) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    FixtureEntry unicode_path = FixtureEntry::File(std::string("QX/") + kChineseUtf8 + ".ini", "p");
    // Info-ZIP's Unicode Path block: version 1, CRC-32 of the raw name, UTF-8 name.
    velmora::test::ByteWriter block;
    block.U16(0x7075);
    block.U16(static_cast<std::uint32_t>(5 + unicode_path.name.size()));
    block.bytes().push_back(1);
    block.U32(velmora::test::Crc32(ToBytes(unicode_path.name)));
    block.Append(unicode_path.name);
    unicode_path.central_extra = block.bytes();
    const Outcome run = Extract(
        work,
        BuildZip({Flagged(FixtureEntry::Folder(std::string(kChineseUtf8) + "/")),
                  Flagged(FixtureEntry::File(std::string(kChineseUtf8) + "/" + kChineseUtf8 + ".txt",
                                             "utf-8 name")),
                  FixtureEntry::Folder("QX/"),
                  FixtureEntry::File(std::string("QX/") + kChineseGbk + ".txt", "code page name"),
                  unicode_path}),
        dest);
    ASSERT_EQ(run.result, ZipUnit::kExtracted);
    const std::string gbk = kChineseGbk;
    EXPECT_EQ(Names(dest), (std::vector<std::string>{"QX", gbk}));
    EXPECT_EQ(ReadText(dest + "\\" + gbk + "\\" + gbk + ".txt"), "utf-8 name");
    EXPECT_EQ(Names(dest + "\\QX"), (std::vector<std::string>{gbk + ".ini", gbk + ".txt"}));
}

TEST(ExtractArchive, RefusesEntriesWindowsWouldStoreOtherwiseAndWritesNothingForThem) {
    const std::string work = Workspace();
    struct Case {
        FixtureEntry entry;
        const char* what;
    } cases[] = {
        {Flagged(FixtureEntry::File("QX/ni\xC3\xB1o.txt", "x")), "a character outside the code page"},
        {Flagged(FixtureEntry::File("QX/cafe\xCC\x81.txt", "x")), "a decomposed accent"},
        {Flagged(FixtureEntry::File(std::string("QX/") + kChineseGbk, "x")),
         "flagged but not UTF-8"},
        {FixtureEntry::File("QX/a.txt.", "x"), "a trailing dot Windows would drop"},
        {FixtureEntry::File("QX/a|b.txt", "x"), "a reserved character"},
        {FixtureEntry::File("QX/FIRST.TXT", "x"), "the earlier file by another case"},
        {FixtureEntry::File("QX/first.txt", "x"), "the earlier file again"},
        {FixtureEntry::Folder("QX/first.txt/"), "a folder named as the earlier file"},
        {[] { auto e = FixtureEntry::File("QX/dir", "data"); e.external = 0x10; return e; }(),
         "the directory attribute on an entry with data"},
        {[] { auto e = FixtureEntry::File("QX/a.txt", "x"); e.flags = 0x0001; return e; }(),
         "encrypted"},
    };
    for (const Case& c : cases) {
        const std::string dest = work + "\\case\\dest";
        const Outcome run = Extract(
            work,
            BuildZip({FixtureEntry::Folder("QX/"), FixtureEntry::File("QX/first.txt", "1"),
                      c.entry, FixtureEntry::File("QX/last.txt", "3")}),
            dest);
        EXPECT_EQ(run.result, ZipUnit::kFailed) << c.what;
        EXPECT_EQ(ReadText(dest + "\\QX\\first.txt"), "1") << c.what;
        EXPECT_EQ(Names(dest + "\\QX"), std::vector<std::string>{"first.txt"}) << c.what;
        RemoveTree(work + "\\case");
    }
}

TEST(ExtractArchive, AFolderEntryWithoutAttributesIsAFolder) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    FixtureEntry folder = FixtureEntry::Folder("QX/");
    folder.external = 0;  // as Java and .NET write folder entries
    const Outcome run =
        Extract(work, BuildZip({folder, FixtureEntry::File("QX/a.txt", "a")}), dest);
    EXPECT_EQ(run.result, ZipUnit::kExtracted);
    EXPECT_EQ(ReadText(dest + "\\QX\\a.txt"), "a");
}

// The end record's 16-bit count of 65,535 is also the mark of an
// overflowed count; the reader then reads on past the last entry.
TEST(ExtractArchive, AnArchiveOf65535EntriesSucceeds) {
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    std::vector<FixtureEntry> entries(65534, FixtureEntry::Folder("QX/"));
    entries.push_back(FixtureEntry::File("QX/last.txt", "last", 0));
    const Outcome run = Extract(work, BuildZip(entries), dest);
    EXPECT_EQ(run.result, ZipUnit::kExtracted);
    EXPECT_EQ(ReadText(dest + "\\QX\\last.txt"), "last");
    EXPECT_EQ(run.percents.back(), 100);
}

// --- Damaged data ---------------------------------------------------------

TEST(ExtractArchive, DamagedDataFailsAndKeepsTheEntriesBeforeIt) {
    const std::string work = Workspace();
    const std::string text = "the quick brown fox jumps over the lazy dog, again and again";
    const Bytes deflated = velmora::test::Deflate(ToBytes(text));
    struct Case {
        FixtureEntry entry;
        const char* what;
    } cases[] = {
        {[&] { auto e = FixtureEntry::File("bad.txt", text); e.crc = 0x12345678; return e; }(),
         "deflated data that does not match its CRC-32"},
        {[&] { auto e = FixtureEntry::File("bad.txt", text, 0); e.crc = 0x12345678; return e; }(),
         "stored data that does not match its CRC-32"},
        {[&] {
             auto e = FixtureEntry::File("bad.txt", text);
             e.packed = Bytes(deflated.begin(), deflated.begin() + deflated.size() / 2);
             return e;
         }(),
         "deflate stream cut in half"},
        {[&] {
             auto e = FixtureEntry::File("bad.txt", text, 0);
             e.packed = ToBytes(text.substr(0, 10));
             return e;
         }(),
         "stored data shorter than declared"},
        {[&] {
             auto e = FixtureEntry::File("bad.txt", text);
             e.size = 10;  // declared size below what inflates ...
             e.crc = velmora::test::Crc32(ToBytes(text.substr(0, 10)));  // ... with the prefix's CRC
             return e;
         }(),
         "inflated data running past the declared size"},
        {[&] {
             auto e = FixtureEntry::File("bad.txt", text, 0);
             e.size = 10;
             e.crc = velmora::test::Crc32(ToBytes(text.substr(0, 10)));
             return e;
         }(),
         "stored data longer than declared"},
        {[&] {
             auto e = FixtureEntry::File("bad.txt", text);
             e.packed = Bytes{0xFF, 0xFF, 0xFF, 0xFF};
             return e;
         }(),
         "bytes that are no deflate stream"},
        {[&] { auto e = FixtureEntry::File("bad.txt", text); e.method = 12; return e; }(),
         "a compression method other than stored or deflated"},
        {[&] { auto e = FixtureEntry::File("bad.txt", text); e.local_crc = 1; return e; }(),
         "local header disagreeing with the central directory"},
        {[&] {
             auto e = FixtureEntry::File("bad.txt", text);
             e.central_signature_broken = true;
             return e;
         }(),
         "central directory damaged at this entry"},
    };
    for (const Case& c : cases) {
        const std::string dest = work + "\\dest";
        const Outcome run = Extract(
            work, BuildZip({FixtureEntry::File("good.txt", "good"), c.entry,
                            FixtureEntry::File("after.txt", "after")}),
            dest);
        EXPECT_EQ(run.result, ZipUnit::kFailed) << c.what;
        EXPECT_EQ(ReadText(dest + "\\good.txt"), "good") << c.what;
        EXPECT_FALSE(Exists(dest + "\\after.txt")) << c.what;
        RemoveTree(dest);
    }
}

// --- Files in use ---------------------------------------------------------

TEST(ExtractArchive, AFileHeldOpenByAnotherProcessFailsAndKeepsEarlierFiles) {
    ASSERT_GE(velmora::test::Args().size(), 1u) << "the file holder program";
    const std::string work = Workspace();
    const std::string dest = work + "\\dest";
    CreateDirectoryA(dest.c_str(), nullptr);
    const std::string held = dest + "\\held.txt";

    velmora::win32::UniqueHandle ready(CreateEventA(nullptr, TRUE, FALSE, "zip_unit_test_ready"));
    velmora::win32::UniqueHandle release(CreateEventA(nullptr, TRUE, FALSE, "zip_unit_test_release"));
    std::string command = "\"" + velmora::test::Args()[0] + "\" \"" + held +
                          "\" zip_unit_test_ready zip_unit_test_release";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    velmora::win32::UniqueHandle holder(process.hProcess);
    velmora::win32::UniqueHandle holder_thread(process.hThread);
    ASSERT_EQ(WaitForSingleObject(ready.get(), 30000), WAIT_OBJECT_0);

    const Outcome run = Extract(
        work, BuildZip({FixtureEntry::File("before.txt", "b"), FixtureEntry::File("held.txt", "h"),
                        FixtureEntry::File("after.txt", "a")}),
        dest);
    SetEvent(release.get());
    WaitForSingleObject(holder.get(), 30000);

    EXPECT_EQ(run.result, ZipUnit::kFailed);
    EXPECT_EQ(ReadText(dest + "\\before.txt"), "b");
    EXPECT_FALSE(Exists(dest + "\\after.txt"));
}

// --- Several threads ------------------------------------------------------

// What a tree holds, as a user's tools see it: every name, and for each
// file its attributes, its three times, its size and a CRC-32 of its
// bytes. The times and attributes are read before any file is opened, so
// that reading them does not move a last-access time.
struct TreeItem {
    DWORD attributes = 0;
    std::uint64_t creation = 0, access = 0, write = 0, size = 0;
    std::uint32_t crc = 0;
    bool operator==(const TreeItem& o) const {
        return attributes == o.attributes && creation == o.creation && access == o.access &&
               write == o.write && size == o.size && crc == o.crc;
    }
};
std::ostream& operator<<(std::ostream& out, const TreeItem& item) {
    return out << "attributes " << item.attributes << " times " << item.creation << "/" << item.access
               << "/" << item.write << " size " << item.size << " crc " << item.crc;
}
using TreeMap = std::map<std::string, TreeItem>;

void ListTree(const std::string& base, const std::string& relative, TreeMap& items) {
    WIN32_FIND_DATAA found;
    velmora::win32::UniqueFind find(FindFirstFileA((base + relative + "\\*").c_str(), &found));
    if (!find) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = relative + "\\" + name;
        TreeItem& item = items[path];
        item.attributes = found.dwFileAttributes;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListTree(base, path, items);
            continue;
        }
        item.creation = Value(found.ftCreationTime);
        item.access = Value(found.ftLastAccessTime);
        item.write = Value(found.ftLastWriteTime);
        item.size = static_cast<std::uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    } while (FindNextFileA(find.get(), &found));
}

TreeMap Snapshot(const std::string& base) {
    TreeMap items;
    ListTree(base, "", items);
    std::vector<unsigned char> chunk(1 << 20);
    for (auto& [path, item] : items) {
        if (item.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        velmora::win32::UniqueFile file(CreateFileA((base + path).c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                                    nullptr));
        uLong crc = crc32(0, nullptr, 0);
        DWORD got = 0;
        while (file && ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got,
                                nullptr) &&
               got > 0)
            crc = crc32(crc, chunk.data(), got);
        item.crc = static_cast<std::uint32_t>(crc);
    }
    return items;
}

Bytes Patterned(std::size_t size, unsigned seed) {
    Bytes data(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        // Runs of repeated bytes between pseudo-random ones: compresses,
        // but not to nothing.
        if (i % 64 == 0) x = x * 1103515245u + 12345u;
        data[i] = static_cast<unsigned char>(i % 64 < 8 ? x >> (i % 4 * 8) : i % 251);
    }
    return data;
}

// A tree with every kind of entry the writing paths tell apart: folders,
// empty files, small stored and deflated files, a file of exactly the
// buffered size, one decoded into a view of its file, a large stored
// one, one too large for a view (inflated in pieces), read-only and
// hidden attributes, and extended timestamps.
std::vector<FixtureEntry> ManyKindsTree() {
    std::vector<FixtureEntry> entries = {FixtureEntry::Folder("QX/"), FixtureEntry::Folder("QX/DATA/"),
                                         FixtureEntry::Folder("Trade/")};
    for (int i = 0; i < 40; ++i) {
        FixtureEntry e;
        e.name = (i % 3 == 0 ? "QX/" : i % 3 == 1 ? "QX/DATA/" : "Trade/") + std::string("f") +
                 std::to_string(i) + ".bin";
        e.data = Patterned(static_cast<std::size_t>(i) * 3001, static_cast<unsigned>(i));
        e.method = i % 4 == 3 ? 0 : 8;
        e.external = i % 5 == 0 ? 0x21 : i % 5 == 1 ? 0x22 : 0x20;
        e.dos_time = static_cast<std::uint16_t>((10 << 11) | (i << 5) | 15);
        if (i % 7 == 0) e.local_extra = UtBlock(0x07, {1700000000u + i, 1600000000u + i, 1500000000u + i});
        entries.push_back(e);
    }
    entries.push_back(FixtureEntry::File("Trade/empty-deflated.bin", ""));
    entries.push_back(FixtureEntry::File("Trade/empty-stored.bin", "", 0));
    FixtureEntry exact = FixtureEntry::File("QX/exact.bin", "");
    exact.data = Patterned(velmora::zip::kBufferedEntryBytes, 101);
    entries.push_back(exact);
    FixtureEntry viewed = FixtureEntry::File("QX/DATA/viewed.bin", "");
    viewed.data = Patterned(3 << 20, 102);
    entries.push_back(viewed);
    FixtureEntry stored = FixtureEntry::File("Trade/stored-large.bin", "", 0);
    stored.data = Patterned(5 << 20, 103);
    entries.push_back(stored);
    FixtureEntry large = FixtureEntry::File("Trade/large.bin", "");
    large.data = Patterned(velmora::zip::kLargestViewedEntryBytes + (1 << 20) + 17, 104);
    large.packed = velmora::test::Deflate(large.data);
    entries.push_back(large);
    entries.push_back(FixtureEntry::File("QX/last.txt", "last"));
    return entries;
}

// Threads, one each: one thread per core is what the installer uses; four
// writes with more threads than this machine may have cores.
TEST(ExtractArchive, ThreadsGiveTheTreeOneThreadGives) {
    const std::string work = Workspace();
    const Bytes archive = BuildZip(ManyKindsTree());
    const std::string zip = work + "\\archive.zip";
    WriteBytes(zip, archive);
    ZipUnit single;
    single.SetWorkerThreads(1);
    ASSERT_EQ(single.ExtractArchive(zip, work + "\\single"), ZipUnit::kExtracted);
    EXPECT_EQ(single.WorkerThreadsUsed(), 1);
    const TreeMap expected = Snapshot(work + "\\single");
    ASSERT_EQ(expected.size(), 3u + 40 + 6 + 1);
    EXPECT_EQ(expected.at("\\Trade\\large.bin").size,
              velmora::zip::kLargestViewedEntryBytes + (1 << 20) + 17);
    for (int threads : {0, 4}) {
        const std::string dest = work + "\\threads" + std::to_string(threads);
        ZipUnit unit;
        unit.SetWorkerThreads(threads);
        ASSERT_EQ(unit.ExtractArchive(zip, dest), ZipUnit::kExtracted) << threads;
        if (threads == 4) {
            EXPECT_EQ(unit.WorkerThreadsUsed(), 4);
        }
        EXPECT_EQ(Snapshot(dest), expected) << threads << " threads";
        RemoveTree(dest);
    }
}

// A damaged entry anywhere fails the run with several threads as with one,
// and leaves the same tree: nothing of the entries after it, whatever the
// other threads had begun.
TEST(ExtractArchive, ADamagedEntryAnywhereFailsAndLeavesWhatOneThreadLeaves) {
    const std::string work = Workspace();
    const std::vector<FixtureEntry> tree = ManyKindsTree();
    const auto find = [&](const std::string& name) {
        return static_cast<std::size_t>(
            std::find_if(tree.begin(), tree.end(), [&](const FixtureEntry& e) { return e.name == name; }) -
            tree.begin());
    };
    struct Case {
        std::string name;
        bool cut_stream;  // else a wrong CRC-32
        const char* what;
    } cases[] = {
        {"QX/f0.bin", false, "the first file"},
        {"QX/DATA/f19.bin", false, "a file in the middle"},
        {"QX/last.txt", false, "the last file"},
        {"QX/DATA/viewed.bin", true, "a file decoded into a view of it"},
        {"Trade/large.bin", false, "a file too large for a view, at its end"},
        {"Trade/large.bin", true, "a file too large for a view, cut in the middle"},
    };
    for (const Case& c : cases) {
        std::vector<FixtureEntry> damaged = tree;
        FixtureEntry& bad = damaged[find(c.name)];
        if (c.cut_stream) {
            Bytes packed = bad.packed ? *bad.packed : velmora::test::Deflate(bad.data);
            packed.resize(packed.size() / 2);
            bad.packed = packed;
        } else {
            bad.crc = velmora::test::Crc32(bad.data) ^ 1;
        }
        const std::string zip = work + "\\archive.zip";
        WriteBytes(zip, BuildZip(damaged));
        ZipUnit single;
        single.SetWorkerThreads(1);
        ASSERT_EQ(single.ExtractArchive(zip, work + "\\single"), ZipUnit::kFailed) << c.what;
        TreeMap expected = Snapshot(work + "\\single");
        ZipUnit several;
        several.SetWorkerThreads(4);
        ASSERT_EQ(several.ExtractArchive(zip, work + "\\several"), ZipUnit::kFailed) << c.what;
        TreeMap got = Snapshot(work + "\\several");
        // The failed file is left as far as it was written, with the times
        // of its writing: only its name and bytes can agree.
        std::string failed = "\\" + c.name;
        std::replace(failed.begin(), failed.end(), '/', '\\');
        ASSERT_EQ(expected.count(failed), 1u) << c.what;
        ASSERT_EQ(got.count(failed), 1u) << c.what;
        EXPECT_EQ(got[failed].size, expected[failed].size) << c.what;
        EXPECT_EQ(got[failed].crc, expected[failed].crc) << c.what;
        EXPECT_EQ(got.count("\\QX\\last.txt"), c.name == "QX/last.txt" ? 1u : 0u) << c.what;
        expected.erase(failed);
        got.erase(failed);
        EXPECT_EQ(got, expected) << c.what;
        RemoveTree(work + "\\single");
        RemoveTree(work + "\\several");
    }
}

}  // namespace
