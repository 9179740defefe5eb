// What the extraction decides about one archive entry without touching the
// system: the Windows attributes its external-attribute word maps to, its
// times as FILETIME values, the path it is written to, and whether its name
// is safe to write under the destination. No Windows API here, so all of it
// is tested natively with sanitizers and fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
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
};

// Checks an entry name as stored. The components are checked twice, once
// splitting at every "\" or "/" byte and once skipping the second bytes of
// two-byte characters, so a name is refused if either reading is unsafe.
NameProblem CheckEntryName(const std::string& name, LeadBytePredicate is_lead);

// The progress percentage after entry `index` of `total`: truncated toward
// zero; 0 when nothing was counted.
int ProgressPercent(int index, int total);

}  // namespace velmora::zip
