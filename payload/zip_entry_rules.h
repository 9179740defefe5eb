// What the extraction decides about one archive entry without touching the
// system: the Windows attributes its external-attribute word maps to, its
// times as FILETIME values, the path it is written to, and whether its name
// is safe to write under the destination. No Windows API here, so all of it
// is tested natively with sanitizers and fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::zip {

// Tells whether a byte starts a two-byte character in the ANSI code page.
// Windows passes IsDBCSLeadByte; the native build passes "b >= 0x80".
using LeadBytePredicate = bool (*)(unsigned char);

// Windows file-attribute bits, named once here so that the platform-free
// code does not need windows.h.
constexpr std::uint32_t kAttributeReadOnly = 0x01;
constexpr std::uint32_t kAttributeHidden = 0x02;
constexpr std::uint32_t kAttributeSystem = 0x04;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeArchive = 0x20;
constexpr std::uint32_t kAttributeNormal = 0x80;

// An output path, with its NUL, must fit the 260-byte path buffer.
constexpr std::size_t kMaxOutputPathBytes = 259;

// CreateDirectoryA refuses a path longer than MAX_PATH - 12 characters, so
// that an 8.3 name still fits inside the new folder. Counted in bytes here
// (never fewer than the characters), with the trailing "\" the folder
// chain passes.
constexpr std::size_t kMaxFolderPathBytes = 247;

// The Windows attributes for an entry's 32-bit external-attribute word. A
// directory bit from either the Unix or the DOS half makes a folder; a
// missing Unix owner-write permission (as in every archive made on DOS or
// Windows) or the DOS read-only bit makes the file read-only.
std::uint32_t MapExternalAttributes(std::uint32_t external);
inline bool IsFolderAttributes(std::uint32_t attributes) {
    return (attributes & kAttributeDirectory) != 0;
}

// The FILETIME (100 ns units since 1601-01-01) for a DOS date and time,
// computed as DosDateTimeToFileTime does: fields taken as they are stored,
// an impossible date or time (month 0, 31 February, hour 24, second 60 ...)
// gives no value.
std::optional<std::uint64_t> DosDateTimeToFileTime(std::uint16_t dos_date, std::uint16_t dos_time);

// The FILETIME for a signed 32-bit count of seconds since 1970-01-01 UTC.
std::uint64_t UnixTimeToFileTime(std::int32_t seconds);

// Times found in an extended-timestamp ("UT") block; a time the block does
// not carry is left empty.
struct ExtendedTimes {
    std::optional<std::uint64_t> last_write;
    std::optional<std::uint64_t> last_access;
    std::optional<std::uint64_t> creation;
};

// Walks a local extra field for its first "UT" block. Never reads outside
// [extra, extra + size), whatever sizes the blocks claim.
ExtendedTimes FindExtendedTimes(const std::uint8_t* extra, std::size_t size);

// The three times an entry is given: the DOS value for all three, each
// replaced by the extended-timestamp block where it carries one.
struct EntryTimes {
    std::optional<std::uint64_t> creation;
    std::optional<std::uint64_t> last_access;
    std::optional<std::uint64_t> last_write;
};
EntryTimes ComposeEntryTimes(std::uint32_t dos_date_time, const std::uint8_t* local_extra,
                             std::size_t local_extra_size);

// True when the last character of `text` (two-byte aware) is "\". The
// second byte of a Chinese character may be 0x5C and is not a backslash.
bool EndsWithBackslash(const std::string& text, LeadBytePredicate is_lead);

// The destination, "\" unless it already ends with one, then the entry
// name with every "/" byte turned into "\". Empty when the result would
// not fit the path buffer.
std::optional<std::string> ComposeOutputPath(const std::string& destination,
                                             const std::string& entry_name,
                                             LeadBytePredicate is_lead);

// The prefixes of `path` up to and including each "\" separator, in order,
// with a final "\" added when missing: the folders a chain creation visits.
std::vector<std::string> FolderChainPrefixes(const std::string& path, LeadBytePredicate is_lead);

// Why an entry name may not be written under the destination.
enum class NameProblem {
    kNone,
    kEmpty,
    kControlCharacter,    // below 0x20 (NUL included) or 0x7F
    kColon,               // a drive prefix or an alternate data stream
    kWildcard,            // "*" or "?", which the existence test would match as patterns
    kRooted,              // begins with "\" or "/" (absolute or UNC)
    kDotsOnlyComponent,   // "..", and "." or "... " that Windows reduces to a dot name
    kEmptyComponent,      // "a//b"
    kReservedDevice,      // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without extension
    kReservedCharacter,   // < > " | : Windows refuses them in a name
    kTrailingDotOrSpace,  // Windows drops them, so the file would get another name
    kInvalidUtf8,         // flagged as UTF-8 (or a Unicode Path field) but not valid UTF-8
    kNotInCodePage,       // a character the ANSI code page cannot write exactly
    kInvalidCodePage,     // unflagged bytes that are not text in the ANSI code page
};

// Checks an entry name as stored. The components are checked twice, once
// splitting at every "\" or "/" byte and once skipping the second bytes of
// two-byte characters, so a name is refused if either reading is unsafe.
NameProblem CheckEntryName(const std::string& name, LeadBytePredicate is_lead);

// --- Names as Windows will see them ---------------------------------------

// The conversions between the ANSI code page and UTF-16 that the rules
// need. Windows supplies MultiByteToWideChar and WideCharToMultiByte on
// CP_ACP; the build's check supplies iconv on CP936. Both must give the
// same answers for every name the rules accept.
struct AnsiCodec {
    // The UTF-16 text of ANSI bytes; empty when they are not valid text.
    std::optional<std::u16string> (*to_wide)(const std::string& ansi);
    // The ANSI bytes of UTF-16 text; empty when a character has no exact
    // (not best-fit, not default) representation.
    std::optional<std::string> (*to_ansi)(const std::u16string& wide);
    LeadBytePredicate is_lead;
};

// Strict UTF-8: overlong forms, surrogates, values above U+10FFFF and cut
// sequences are refused.
std::optional<std::u16string> DecodeUtf8(const std::string& utf8);
std::string EncodeUtf8(const std::u16string& wide);

// CRC-32 as ZIP computes it (the Unicode Path field carries one of the raw
// name).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

// General-purpose flag bits the rules read.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kFlagMaskedHeaders = 0x2000;

// Where an entry's name was read from.
enum class NameSource {
    kCodePage,     // no flag: the bytes are ANSI code page text as stored
    kUtf8Flag,     // flag bit 11: the bytes are UTF-8
    kUnicodePath,  // an Info-ZIP Unicode Path extra field that still applies
};

// The UTF-8 name of an Info-ZIP Unicode Path block (0x7075) of `extra`,
// taken only when its version is 1 and the CRC-32 it carries is that of
// `raw_name`: a tool that renamed the entry later without knowing the
// block leaves a CRC that no longer matches, and then the raw name is the
// one that tool meant.
std::optional<std::string> FindUnicodePath(const std::uint8_t* extra, std::size_t size,
                                           const std::string& raw_name);

struct DecodedName {
    NameProblem problem = NameProblem::kNone;
    NameSource source = NameSource::kCodePage;
    std::string ansi;     // the bytes the ANSI file functions are given
    std::u16string wide;  // the name Windows stores
};

// The name an entry gets on Windows, exactly, or why it cannot get it.
// UTF-8 names (flag or Unicode Path field) are converted to the code page
// and back; only an exact round trip is accepted, so a name is never
// written changed. Code page names must survive the same round trip.
DecodedName DecodeEntryName(const std::string& raw_name, std::uint16_t flags,
                            const std::uint8_t* central_extra, std::size_t central_extra_size,
                            const AnsiCodec& codec);

// Checks the decoded name the way Windows reads it: no reserved character
// (< > " |), no component ending in a dot or a space.
NameProblem CheckWindowsName(const std::u16string& wide);

// The folded form in which Windows compares two names: letters of the
// scripts the code page holds (Latin, Greek, Cyrillic, full-width, Roman
// numerals) upper-cased. Two names with the same folded form are one file.
std::u16string FoldCase(const std::u16string& wide);

// --- Entries and the archive as a whole -----------------------------------

// What the central directory says of one entry.
struct EntryHeader {
    std::string raw_name;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t external = 0;
    std::uint64_t uncompressed_size = 0;
    std::vector<std::uint8_t> central_extra;
};

enum class EntryProblem {
    kNone,
    kName,               // see PlannedEntry::name_problem
    kEncrypted,          // flag bits 0, 6 or 13
    kUnsupportedMethod,  // neither stored (0) nor deflated (8)
    kFolderWithData,     // a folder by name or attributes, with data
    kPathTooLong,        // the output path does not fit 259 bytes
    kFolderPathTooLong,  // a folder CreateDirectoryA would refuse
    kDuplicate,          // the same file named twice
    kCaseCollision,      // a name that differs from an earlier one only in case
    kFileFolderClash,    // a file and a folder of the same name
    kNoFolderEntry,      // a file whose folder no earlier entry made
};

struct PlannedEntry {
    EntryProblem problem = EntryProblem::kNone;
    NameProblem name_problem = NameProblem::kNone;
    DecodedName name;
    bool is_folder = false;
    std::uint32_t attributes = 0;
    std::string output_path;  // destination + "\" + name with "\" separators
    std::string earlier;      // the earlier entry's name (UTF-8) a clash is with
};

// A folder entry is one whose name ends with "/" (some writers, Java and
// .NET among them, leave its attributes 0) or whose attributes carry the
// directory bit; either way it must carry no data.
//
// Decides entries in archive order, remembering the names seen so that two
// entries that would be one file on Windows are refused. The installer and
// the build's check both decide through it; only the build requires an
// earlier folder entry for every file's folder (at run time a missing
// folder makes the write fail, as a folder that exists already lets it
// succeed).
class ArchivePlan {
  public:
    ArchivePlan(std::string destination, const AnsiCodec& codec, bool require_folder_entries);
    PlannedEntry Admit(const EntryHeader& header);

  private:
    struct Seen {
        bool is_folder;
        std::u16string spelled;  // relative path as written, "/" separators, no trailing "/"
    };
    EntryProblem Place(const std::u16string& path, bool is_folder, std::string& earlier);

    std::string destination_;
    const AnsiCodec& codec_;
    bool require_folder_entries_;
    std::map<std::u16string, Seen> seen_;  // by folded path
};

// The archive test the extraction runs on the first 32 bytes of the file:
// a local-header signature and a signed value at offset 24 of at least 1.
constexpr std::size_t kArchiveTestBytes = 32;
bool PassesArchiveTest(const std::uint8_t* head, std::size_t size);

// The reader finds the end record as the last end-record signature near
// the end of the file and reads its fields without noticing that the file
// ends inside them: the missing bytes read as zeros, "no entries", and a
// cut archive would be taken for an empty one. True when the last
// signature in `tail` (the file's last bytes, up to kEndRecordSearchBytes)
// has its whole 22-byte record after it.
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kEndRecordSearchBytes = 0xFFFF + kEndRecordBytes;
bool HasWholeEndRecord(const std::uint8_t* tail, std::size_t size);

// The progress percentage after entry `index` of `total`: truncated toward
// zero; 0 when nothing was counted.
int ProgressPercent(int index, int total);

}  // namespace velmora::zip
