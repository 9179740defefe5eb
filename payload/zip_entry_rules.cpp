#include "payload/zip_entry_rules.h"

#include <array>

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

std::optional<std::uint64_t> DosDateTimeToFileTime(std::uint16_t dos_date,
                                                   std::uint16_t dos_time) {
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

int ProgressPercent(int index, int total) {
    if (total <= 0) return 0;
    return static_cast<int>(static_cast<double>(index) / static_cast<double>(total) * 100.0);
}

}  // namespace velmora::zip
