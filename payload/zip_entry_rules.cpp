#include "payload/zip_entry_rules.h"

#include <array>
#include <utility>

namespace velmora::zip {
namespace {

constexpr std::uint32_t kUnixDirectory = 0x40000000;
constexpr std::uint32_t kUnixOwnerWrite = 0x00800000;

constexpr std::uint64_t kFileTimeUnitsPerSecond = 10000000;
// Seconds from 1601-01-01 (the FILETIME epoch) to 1970-01-01.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

// Extra-field blocks: 2-byte identifier, 2-byte data size, data.
constexpr std::size_t kBlockHeaderBytes = 4;
constexpr std::uint8_t kExtendedTimestampId[2] = {'U', 'T'};
constexpr int kUnixTimeBytes = 4;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysSince1601(int year, int month, int day) {
    std::int64_t days = 0;
    const int years = year - 1601;
    days += static_cast<std::int64_t>(years) * 365 + years / 4 - years / 100 + years / 400;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days + day - 1;
}

std::uint32_t ReadLittle16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::int32_t ReadLittleSigned32(const std::uint8_t* p) {
    const std::uint32_t value = ReadLittle16(p) | ReadLittle16(p + 2) << 16;
    return static_cast<std::int32_t>(value);
}

// Reads the flag byte and the times it announces from one "UT" block's
// data; a time whose 4 bytes do not all lie inside the block is skipped.
ExtendedTimes ReadTimestampBlock(const std::uint8_t* data, std::size_t size) {
    ExtendedTimes times;
    if (size < 1) return times;
    const std::uint8_t flags = data[0];
    std::optional<std::uint64_t>* slots[] = {&times.last_write, &times.last_access,
                                             &times.creation};
    std::size_t offset = 1;
    for (int bit = 0; bit < 3; ++bit) {
        if ((flags & (1u << bit)) == 0) continue;
        if (offset + kUnixTimeBytes <= size)
            *slots[bit] = UnixTimeToFileTime(ReadLittleSigned32(data + offset));
        offset += kUnixTimeBytes;
    }
    return times;
}

bool IsSeparator(unsigned char b) { return b == '\\' || b == '/'; }

bool IsDotsAndSpacesOnly(const std::string& component) {
    for (unsigned char b : component)
        if (b != '.' && b != ' ') return false;
    return true;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows opens a device for these names in any folder, with any extension
// and with trailing spaces before the extension.
bool IsReservedDeviceName(const std::string& component) {
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = LowerAscii(c);
    if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
    return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

constexpr std::uint16_t kUnicodePathId = 0x7075;
constexpr std::uint8_t kUnicodePathVersion = 1;
constexpr std::size_t kUnicodePathHeaderBytes = 5;  // version, CRC-32 of the raw name

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::size_t kNameLengthWordOffset = 24;

// Walks extra-field blocks, never outside [extra, extra + size), and hands
// each block's identifier and the part of its data inside the field to
// `visit` until it returns true.
template <typename Visit>
void WalkExtraBlocks(const std::uint8_t* extra, std::size_t size, Visit visit) {
    if (extra == nullptr) return;
    std::size_t position = 0;
    while (size - position >= kBlockHeaderBytes) {
        const std::uint8_t* block = extra + position;
        const std::size_t data_size = ReadLittle16(block + 2);
        const std::size_t available = size - position - kBlockHeaderBytes;
        if (visit(ReadLittle16(block), block + kBlockHeaderBytes,
                  data_size < available ? data_size : available))
            return;
        if (data_size >= available) return;
        position += kBlockHeaderBytes + data_size;
    }
}

// Characters of the private use area are whatever fonts and end-user
// definitions make of them, and Windows maps a range of code page 936
// there that other tables leave undefined: refused, so that the installer
// and the build's check decide alike.
bool HasPrivateUse(const std::u16string& wide) {
    for (char16_t c : wide)
        if (c >= 0xE000 && c <= 0xF8FF) return true;
    return false;
}

bool IsWideSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// The relative path as the plan compares it: "/" separators, no trailing
// separator.
std::u16string PlanPath(const std::u16string& wide) {
    std::u16string path = wide;
    for (char16_t& c : path)
        if (c == u'\\') c = u'/';
    while (!path.empty() && path.back() == u'/') path.pop_back();
    return path;
}

bool NeverLead(unsigned char) { return false; }

// Splits at separators that are not second bytes of two-byte characters
// and checks each component; the last one may be empty (a folder entry).
NameProblem CheckComponents(const std::string& name, LeadBytePredicate is_lead) {
    std::vector<std::string> components(1);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (IsSeparator(b)) {
            components.emplace_back();
            continue;
        }
        components.back() += name[i];
        if (is_lead(b) && i + 1 < name.size()) components.back() += name[++i];
    }
    for (std::size_t k = 0; k < components.size(); ++k) {
        const std::string& c = components[k];
        if (c.empty()) {
            if (k + 1 < components.size()) return NameProblem::kEmptyComponent;
            continue;
        }
        if (IsDotsAndSpacesOnly(c)) return NameProblem::kDotsOnlyComponent;
        if (IsReservedDeviceName(c)) return NameProblem::kReservedDevice;
    }
    return NameProblem::kNone;
}

}  // namespace

std::uint32_t MapExternalAttributes(std::uint32_t external) {
    std::uint32_t attributes = kAttributeNormal;
    if ((external & kUnixDirectory) != 0 || (external & kAttributeDirectory) != 0)
        attributes = kAttributeDirectory | kAttributeNormal;
    if ((external & kAttributeArchive) != 0) attributes |= kAttributeArchive;
    if ((external & kAttributeHidden) != 0) attributes |= kAttributeHidden;
    if ((external & kUnixOwnerWrite) == 0 || (external & kAttributeReadOnly) != 0)
        attributes |= kAttributeReadOnly;
    if ((external & kAttributeSystem) != 0) attributes |= kAttributeSystem;
    return attributes;
}

std::optional<std::uint64_t> DosDateTimeToFileTime(std::uint16_t dos_date, std::uint16_t dos_time) {
    const int year = 1980 + (dos_date >> 9);
    const int month = (dos_date >> 5) & 0x0F;
    const int day = dos_date & 0x1F;
    const int hour = dos_time >> 11;
    const int minute = (dos_time >> 5) & 0x3F;
    const int second = (dos_time & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t seconds =
        DaysSince1601(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return static_cast<std::uint64_t>(seconds) * kFileTimeUnitsPerSecond;
}

std::uint64_t UnixTimeToFileTime(std::int32_t seconds) {
    return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kFileTimeUnitsPerSecond;
}

ExtendedTimes FindExtendedTimes(const std::uint8_t* extra, std::size_t size) {
    if (extra == nullptr || size <= kBlockHeaderBytes) return {};
    std::size_t position = 0;
    while (size - position >= kBlockHeaderBytes) {
        const std::uint8_t* block = extra + position;
        const std::size_t data_size = ReadLittle16(block + 2);
        const std::size_t available = size - position - kBlockHeaderBytes;
        if (block[0] == kExtendedTimestampId[0] && block[1] == kExtendedTimestampId[1])
            return ReadTimestampBlock(block + kBlockHeaderBytes,
                                      data_size < available ? data_size : available);
        if (data_size >= available) break;
        position += kBlockHeaderBytes + data_size;
    }
    return {};
}

EntryTimes ComposeEntryTimes(std::uint32_t dos_date_time, const std::uint8_t* local_extra,
                             std::size_t local_extra_size) {
    const std::optional<std::uint64_t> dos = DosDateTimeToFileTime(
        static_cast<std::uint16_t>(dos_date_time >> 16), static_cast<std::uint16_t>(dos_date_time));
    EntryTimes times{dos, dos, dos};
    const ExtendedTimes found = FindExtendedTimes(local_extra, local_extra_size);
    if (found.creation) times.creation = found.creation;
    if (found.last_access) times.last_access = found.last_access;
    if (found.last_write) times.last_write = found.last_write;
    return times;
}

bool EndsWithBackslash(const std::string& text, LeadBytePredicate is_lead) {
    bool last_is_backslash = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        last_is_backslash = b == '\\';
        if (is_lead(b) && i + 1 < text.size()) ++i;
    }
    return last_is_backslash;
}

std::optional<std::string> ComposeOutputPath(const std::string& destination,
                                             const std::string& entry_name,
                                             LeadBytePredicate is_lead) {
    std::string path = destination;
    if (!EndsWithBackslash(destination, is_lead)) path += '\\';
    for (char c : entry_name) path += c == '/' ? '\\' : c;
    if (path.size() > kMaxOutputPathBytes) return std::nullopt;
    return path;
}

std::vector<std::string> FolderChainPrefixes(const std::string& path, LeadBytePredicate is_lead) {
    std::string walked = path;
    if (!EndsWithBackslash(walked, is_lead)) walked += '\\';
    std::vector<std::string> prefixes;
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const auto b = static_cast<unsigned char>(walked[i]);
        if (b == '\\') {
            prefixes.push_back(walked.substr(0, i + 1));
        } else if (is_lead(b) && i + 1 < walked.size()) {
            ++i;
        }
    }
    return prefixes;
}

NameProblem CheckEntryName(const std::string& name, LeadBytePredicate is_lead) {
    if (name.empty()) return NameProblem::kEmpty;
    for (unsigned char b : name) {
        if (b < 0x20 || b == 0x7F) return NameProblem::kControlCharacter;
        if (b == ':') return NameProblem::kColon;
        if (b == '*' || b == '?') return NameProblem::kWildcard;
    }
    if (IsSeparator(static_cast<unsigned char>(name[0]))) return NameProblem::kRooted;
    const NameProblem bytewise = CheckComponents(name, NeverLead);
    if (bytewise != NameProblem::kNone) return bytewise;
    return CheckComponents(name, is_lead);
}

std::optional<std::u16string> DecodeUtf8(const std::string& utf8) {
    std::u16string wide;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::uint32_t code = 0;
        std::size_t follow = 0;
        std::uint32_t least = 0;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F, follow = 1, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F, follow = 2, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07, follow = 3, least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (utf8.size() - i - 1 < follow) return std::nullopt;
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            code = code << 6 | (b & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        if (code >= 0x10000) {
            code -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (code >> 10));
            wide += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            wide += static_cast<char16_t>(code);
        }
        i += 1 + follow;
    }
    return wide;
}

std::string EncodeUtf8(const std::u16string& wide) {
    std::string utf8;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t code = wide[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | code >> 6);
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            utf8 += static_cast<char>(0xE0 | code >> 12);
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | code >> 18);
            utf8 += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::optional<std::string> FindUnicodePath(const std::uint8_t* extra, std::size_t size,
                                           const std::string& raw_name) {
    std::optional<std::string> found;
    WalkExtraBlocks(
        extra, size, [&](std::uint32_t id, const std::uint8_t* data, std::size_t length) {
            if (id != kUnicodePathId) return false;
            // Only the first block counts, whether or not it still applies.
            if (length >= kUnicodePathHeaderBytes && data[0] == kUnicodePathVersion &&
                static_cast<std::uint32_t>(ReadLittleSigned32(data + 1)) ==
                    Crc32(reinterpret_cast<const std::uint8_t*>(raw_name.data()), raw_name.size()))
                found.emplace(reinterpret_cast<const char*>(data + kUnicodePathHeaderBytes),
                              length - kUnicodePathHeaderBytes);
            return true;
        });
    return found;
}

DecodedName DecodeEntryName(const std::string& raw_name, std::uint16_t flags,
                            const std::uint8_t* central_extra, std::size_t central_extra_size,
                            const AnsiCodec& codec) {
    DecodedName name;
    std::optional<std::string> utf8;
    if ((flags & kFlagUtf8) != 0) {
        name.source = NameSource::kUtf8Flag;
        utf8 = raw_name;
    } else if ((utf8 = FindUnicodePath(central_extra, central_extra_size, raw_name))) {
        name.source = NameSource::kUnicodePath;
    }
    if (utf8) {
        const std::optional<std::u16string> wide = DecodeUtf8(*utf8);
        if (!wide) {
            name.problem = NameProblem::kInvalidUtf8;
            return name;
        }
        name.wide = *wide;
        const std::optional<std::string> ansi = codec.to_ansi(*wide);
        const std::optional<std::u16string> back = ansi ? codec.to_wide(*ansi) : std::nullopt;
        if (!back || *back != *wide || HasPrivateUse(*wide)) {
            name.problem = NameProblem::kNotInCodePage;
            return name;
        }
        name.ansi = *ansi;
        return name;
    }
    const std::optional<std::u16string> wide = codec.to_wide(raw_name);
    const std::optional<std::string> back = wide ? codec.to_ansi(*wide) : std::nullopt;
    if (!back || *back != raw_name || HasPrivateUse(*wide)) {
        name.problem = NameProblem::kInvalidCodePage;
        return name;
    }
    name.wide = *wide;
    name.ansi = raw_name;
    return name;
}

NameProblem CheckWindowsName(const std::u16string& wide) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= wide.size(); ++i) {
        if (i < wide.size() && !IsWideSeparator(wide[i])) {
            const char16_t c = wide[i];
            if (c == u'<' || c == u'>' || c == u'"' || c == u'|')
                return NameProblem::kReservedCharacter;
            continue;
        }
        if (i > start && (wide[i - 1] == u'.' || wide[i - 1] == u' '))
            return NameProblem::kTrailingDotOrSpace;
        start = i + 1;
    }
    return NameProblem::kNone;
}

std::u16string FoldCase(const std::u16string& wide) {
    std::u16string folded = wide;
    for (char16_t& c : folded) {
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
            (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F) ||
            (c >= 0xFF41 && c <= 0xFF5A))
            c = static_cast<char16_t>(c - 0x20);
        else if (c == 0x3C2)  // final sigma
            c = 0x3A3;
        else if (c >= 0x450 && c <= 0x45F)
            c = static_cast<char16_t>(c - 0x50);
        else if (c >= 0x2170 && c <= 0x217F)  // small Roman numerals
            c = static_cast<char16_t>(c - 0x10);
    }
    return folded;
}

ArchivePlan::ArchivePlan(std::string destination, const AnsiCodec& codec,
                         bool require_folder_entries)
    : destination_(std::move(destination)),
      codec_(codec),
      require_folder_entries_(require_folder_entries) {}

EntryProblem ArchivePlan::Place(const std::u16string& path, bool is_folder, std::string& earlier) {
    // Every folder above the entry: made by an earlier entry, spelled the
    // same, and no file.
    for (std::size_t slash = path.find(u'/'); slash != std::u16string::npos;
         slash = path.find(u'/', slash + 1)) {
        const std::u16string folder = path.substr(0, slash);
        const auto found = seen_.find(FoldCase(folder));
        if (found == seen_.end()) {
            if (require_folder_entries_) {
                earlier = EncodeUtf8(folder);
                return EntryProblem::kNoFolderEntry;
            }
            seen_.emplace(FoldCase(folder), Seen{true, folder});
            continue;
        }
        earlier = EncodeUtf8(found->second.spelled) + (found->second.is_folder ? "/" : "");
        if (!found->second.is_folder) return EntryProblem::kFileFolderClash;
        if (found->second.spelled != folder) return EntryProblem::kCaseCollision;
    }
    const std::u16string folded = FoldCase(path);
    const auto found = seen_.find(folded);
    if (found == seen_.end()) {
        seen_.emplace(folded, Seen{is_folder, path});
        return EntryProblem::kNone;
    }
    const Seen& before = found->second;
    earlier = EncodeUtf8(before.spelled) + (before.is_folder ? "/" : "");
    if (before.is_folder != is_folder) return EntryProblem::kFileFolderClash;
    if (before.spelled != path) return EntryProblem::kCaseCollision;
    // The same folder twice makes nothing new; the same file twice would
    // leave only the later one.
    return is_folder ? EntryProblem::kNone : EntryProblem::kDuplicate;
}

PlannedEntry ArchivePlan::Admit(const EntryHeader& header) {
    PlannedEntry entry;
    if ((header.flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagMaskedHeaders)) != 0) {
        entry.problem = EntryProblem::kEncrypted;
        return entry;
    }
    if (header.method != 0 && header.method != 8) {
        entry.problem = EntryProblem::kUnsupportedMethod;
        return entry;
    }
    entry.name = DecodeEntryName(header.raw_name, header.flags, header.central_extra.data(),
                                 header.central_extra.size(), codec_);
    entry.name_problem = entry.name.problem;
    if (entry.name_problem == NameProblem::kNone)
        entry.name_problem = CheckEntryName(entry.name.ansi, codec_.is_lead);
    if (entry.name_problem == NameProblem::kNone)
        entry.name_problem = CheckWindowsName(entry.name.wide);
    if (entry.name_problem != NameProblem::kNone) {
        entry.problem = EntryProblem::kName;
        return entry;
    }
    entry.attributes = MapExternalAttributes(header.external);
    entry.is_folder = IsFolderAttributes(entry.attributes) ||
                      (!entry.name.wide.empty() && IsWideSeparator(entry.name.wide.back()));
    if (entry.is_folder && header.uncompressed_size != 0) {
        entry.problem = EntryProblem::kFolderWithData;
        return entry;
    }
    const std::optional<std::string> path =
        ComposeOutputPath(destination_, entry.name.ansi, codec_.is_lead);
    if (!path) {
        entry.problem = EntryProblem::kPathTooLong;
        return entry;
    }
    entry.output_path = *path;
    if (entry.is_folder) {
        std::string chained = *path;
        if (!EndsWithBackslash(chained, codec_.is_lead)) chained += '\\';
        if (chained.size() > kMaxFolderPathBytes) {
            entry.problem = EntryProblem::kFolderPathTooLong;
            return entry;
        }
    }
    entry.problem = Place(PlanPath(entry.name.wide), entry.is_folder, entry.earlier);
    return entry;
}

bool PassesArchiveTest(const std::uint8_t* head, std::size_t size) {
    if (head == nullptr || size < kArchiveTestBytes) return false;
    const std::uint32_t signature = ReadLittle16(head) | ReadLittle16(head + 2) << 16;
    return signature == kLocalHeaderSignature &&
           ReadLittleSigned32(head + kNameLengthWordOffset) >= 1;
}

bool HasWholeEndRecord(const std::uint8_t* tail, std::size_t size) {
    if (tail == nullptr || size < 4) return false;
    for (std::size_t at = size - 4;; --at) {
        if (tail[at] == 0x50 && tail[at + 1] == 0x4B && tail[at + 2] == 0x05 && tail[at + 3] == 0x06)
            return size - at >= kEndRecordBytes;
        if (at == 0) return false;
    }
}

int ProgressPercent(int index, int total) {
    if (total <= 0) return 0;
    return static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
}

}  // namespace velmora::zip
