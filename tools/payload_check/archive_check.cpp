#include "tools/payload_check/archive_check.h"

#include <unzip.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "payload/ansi_codec.h"
#include "payload/zip_entry_data.h"
#include "payload/zip_entry_rules.h"

namespace velmora::payload_check {
namespace {

using zip::EntryProblem;
using zip::NameProblem;

constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
constexpr std::size_t kFlagsInCentral = 8;
constexpr std::size_t kFlagsInLocal = 6;

std::uint64_t Little(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Bytes that are no text are shown as \xNN.
std::string Escaped(const std::string& raw) {
    std::string shown;
    for (unsigned char c : raw) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown;
}

// The name as a person reads it: the reading the installer would take
// when there is one, the raw bytes otherwise.
std::string Shown(const zip::PlannedEntry& entry, const std::string& raw) {
    if (entry.name.wide.empty()) return Escaped(raw);
    std::string shown;
    for (char c : zip::EncodeUtf8(entry.name.wide)) {
        const auto b = static_cast<unsigned char>(c);
        shown += b < 0x20 || b == 0x7F ? Escaped(std::string(1, c)) : std::string(1, c);
    }
    return shown;
}

std::string CodePageReading(const std::string& raw) {
    const auto wide = zip::SystemAnsiCodec().to_wide(raw);
    return wide ? "\"" + zip::EncodeUtf8(*wide) + "\"" : "(not valid code page 936)";
}

const char* NameReason(NameProblem problem) {
    switch (problem) {
        case NameProblem::kNone:
            return "";
        case NameProblem::kEmpty:
            return "the name is empty";
        case NameProblem::kControlCharacter:
            return "the name holds a control character";
        case NameProblem::kColon:
            return "the name holds ':' (a drive or a data stream)";
        case NameProblem::kWildcard:
            return "the name holds '*' or '?'";
        case NameProblem::kRooted:
            return "the name is absolute (begins with '/' or '\\')";
        case NameProblem::kDotsOnlyComponent:
            return "a part of the name is '.', '..' or only dots and spaces";
        case NameProblem::kEmptyComponent:
            return "the name has an empty part ('//')";
        case NameProblem::kReservedDevice:
            return "a part of the name is a Windows device name (CON, PRN, AUX, NUL, COM1-9, "
                   "LPT1-9)";
        case NameProblem::kReservedCharacter:
            return "the name holds a character Windows refuses in names (< > \" |)";
        case NameProblem::kTrailingDotOrSpace:
            return "a part of the name ends with a dot or a space, which Windows drops";
        case NameProblem::kInvalidUtf8:
            return "the name is marked as UTF-8 but is not valid UTF-8";
        case NameProblem::kNotInCodePage:
            return "the name holds a character that Chinese Windows (code page 936) cannot write "
                   "as it is (accented letters outside pinyin, decomposed accents as macOS writes "
                   "them, emoji and the like)";
        case NameProblem::kInvalidCodePage:
            return "the name has no UTF-8 flag and is not valid code page 936 text";
    }
    return "";
}

// `deeper` is how many bytes further down than its installed place the
// installer writes each entry; the limits are told as installed lengths.
std::string Reason(const zip::PlannedEntry& entry, std::size_t deeper) {
    switch (entry.problem) {
        case EntryProblem::kNone:
            return "";
        case EntryProblem::kName:
            return std::string(NameReason(entry.name_problem)) + "; rename it in the client tree";
        case EntryProblem::kEncrypted:
            return "the entry is encrypted; pack it without a password";
        case EntryProblem::kUnsupportedMethod:
            return "the entry is compressed with a method other than stored or deflated; pack "
                   "with deflate (7z: -mm=Deflate)";
        case EntryProblem::kFolderWithData:
            return "the entry is a folder (by its name or its attributes) but carries data";
        case EntryProblem::kPathTooLong:
            return "the installed path would be longer than " +
                   std::to_string(zip::kMaxOutputPathBytes - deeper) +
                   " bytes (the installer writes it " + std::to_string(deeper) +
                   " bytes deeper, in its staging folder, where 259 is the limit); shorten the "
                   "name";
        case EntryProblem::kFolderPathTooLong:
            return "the installed folder path would be longer than " +
                   std::to_string(zip::kMaxFolderPathBytes - deeper) +
                   " bytes (the installer makes it " + std::to_string(deeper) +
                   " bytes deeper, in its staging folder, where Windows allows 247 for a "
                   "folder); shorten the folder names";
        case EntryProblem::kDuplicate:
            return "the archive holds this file twice";
        case EntryProblem::kCaseCollision:
            return "Windows would take it for the earlier entry \"" + entry.earlier +
                   "\" (names differ only in case); rename one of them";
        case EntryProblem::kFileFolderClash:
            return "a file and a folder would have the same name on Windows (earlier entry \"" +
                   entry.earlier + "\")";
        case EntryProblem::kNoFolderEntry:
            return "its folder \"" + entry.earlier +
                   "/\" has no earlier folder entry; pack folders as entries, before their "
                   "files (zip -r without -D, 7z, bsdtar)";
    }
    return "";
}

Verdict Refuse(std::string entry, std::string reason) {
    Verdict v;
    v.entry = std::move(entry);
    v.reason = std::move(reason);
    return v;
}

struct Layout {
    std::uint64_t count = 0;
    std::uint64_t central_offset = 0;
    std::uint64_t central_size = 0;
};

// The end records as read here, independently of the reader: the archive
// must end with its end record, and the central directory must hold
// exactly the number of entries the end record states (a count that
// overflowed 16 bits would otherwise leave entries out unseen).
std::optional<std::string> ReadLayout(const std::vector<std::uint8_t>& b, Layout& layout) {
    if (b.size() < kEndBytes) return "the file is too short to be a ZIP archive";
    std::size_t end = b.size() - kEndBytes;
    for (;; --end) {
        if (Little(b, end, 4) == kEndSignature &&
            end + kEndBytes + Little(b, end + 20, 2) == b.size())
            break;
        if (end == 0 || b.size() - end > kEndBytes + 0xFFFF)
            return "no end-of-central-directory record at the end of the file (bytes appended "
                   "after the archive?)";
    }
    if (Little(b, end + 4, 2) != 0 || Little(b, end + 6, 2) != 0 ||
        Little(b, end + 8, 2) != Little(b, end + 10, 2))
        return "a multi-part (split or spanned) archive; pack it as one file";
    layout.count = Little(b, end + 10, 2);
    layout.central_size = Little(b, end + 12, 4);
    layout.central_offset = Little(b, end + 16, 4);
    std::size_t directory_end = end;
    if (end >= 20 && Little(b, end - 20, 4) == kZip64LocatorSignature) {
        const std::uint64_t record = Little(b, end - 20 + 8, 8);
        if (record + 56 > end - 20 || Little(b, record, 4) != kZip64EndSignature)
            return "its ZIP64 end record is damaged";
        if (Little(b, record + 16, 4) != 0 || Little(b, record + 20, 4) != 0)
            return "a multi-part (split or spanned) archive; pack it as one file";
        layout.count = Little(b, record + 32, 8);
        layout.central_size = Little(b, record + 40, 8);
        layout.central_offset = Little(b, record + 48, 8);
        directory_end = record;
    }
    if (layout.central_offset + layout.central_size != directory_end)
        return "the central directory is not where the end record puts it";
    std::uint64_t at = layout.central_offset, found = 0;
    while (at < directory_end) {
        if (at + kCentralBytes > directory_end || Little(b, at, 4) != kCentralSignature)
            return "the central directory is damaged";
        at += kCentralBytes + Little(b, at + 28, 2) + Little(b, at + 30, 2) + Little(b, at + 32, 2);
        ++found;
    }
    if (at != directory_end || found != layout.count)
        return "the end record counts " + std::to_string(layout.count) +
               " entries but the central directory holds " + std::to_string(found);
    return std::nullopt;
}

struct UnzipCloser {
    unzFile zip;
    ~UnzipCloser() {
        if (zip) unzClose(zip);
    }
};

}  // namespace

Verdict CheckArchive(const std::string& path, NameEncoding encoding,
                     const std::string& install_root, const std::string& written_under) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse("(archive)", "cannot be read");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (!zip::PassesArchiveTest(bytes.data(), bytes.size()))
        return Refuse("(archive)",
                      "does not begin with a local header of a named entry, as the installer "
                      "requires (a self-extractor, or bytes before the archive?)");
    Layout layout;
    if (auto damage = ReadLayout(bytes, layout)) return Refuse("(archive)", *damage);

    UnzipCloser zip{unzOpen64(path.c_str())};
    if (!zip.zip) return Refuse("(archive)", "the ZIP reader cannot open it");
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip.zip, &global) != UNZ_OK || global.number_entry != layout.count)
        return Refuse("(archive)", "the ZIP reader does not see the entries the archive states");
    if (layout.count == 0) return Refuse("(archive)", "the archive holds no entries");

    // Measured where the installer really writes, not where the files end up.
    zip::ArchivePlan plan("X" + written_under, zip::SystemAnsiCodec(), true);
    const std::size_t deeper = written_under.size() - install_root.size();
    zip::EntryDataReader reader;
    std::vector<std::size_t> flag_patches;
    Verdict verdict;
    int step = unzGoToFirstFile(zip.zip);
    for (std::uint64_t index = 0; index < layout.count; ++index) {
        if (index > 0) step = unzGoToNextFile(zip.zip);
        if (step != UNZ_OK)
            return Refuse("(archive)",
                          "the ZIP reader cannot reach entry " + std::to_string(index + 1));
        unz_file_info64 info;
        zip::EntryHeader header;
        if (!zip::ReadEntryHeader(zip.zip, header, info))
            return Refuse("(archive)", "entry " + std::to_string(index + 1) + " cannot be read");
        const std::string& raw = header.raw_name;
        if (info.disk_num_start != 0)
            return Refuse(Escaped(raw),
                          "the entry lies on another part of a multi-part archive; "
                          "pack it as one file");

        // An unflagged name that is valid UTF-8 as well: code page 936 is
        // what the installer reads, but the tool may have meant UTF-8.
        const bool unflagged =
            (header.flags & zip::kFlagUtf8) == 0 &&
            !zip::FindUnicodePath(header.central_extra.data(), header.central_extra.size(), raw);
        const bool either = unflagged && !IsAscii(raw) && zip::DecodeUtf8(raw).has_value();
        if (either && encoding == NameEncoding::kUnstated)
            return Refuse(Escaped(raw),
                          "the name has no UTF-8 flag and reads two ways: as code page 936 " +
                              CodePageReading(raw) + ", as UTF-8 \"" + raw +
                              "\"; state which one the packing tool wrote with "
                              "--name-encoding cp936 or --name-encoding utf-8");
        const bool mark = unflagged && !IsAscii(raw) && encoding == NameEncoding::kUtf8;
        if (mark) header.flags |= zip::kFlagUtf8;

        const zip::PlannedEntry entry = plan.Admit(header);
        if (entry.problem != EntryProblem::kNone) return Refuse(Shown(entry, raw), Reason(entry, deeper));

        // Readers that follow the local headers (streaming extractors)
        // must see the same name as the installer, which reads the
        // central directory.
        if (unzOpenCurrentFile2(zip.zip, nullptr, nullptr, 1) != UNZ_OK)
            return Refuse(
                Shown(entry, raw),
                "its local header cannot be read or disagrees with the central directory");
        const int local_extra = unzGetLocalExtrafield(zip.zip, nullptr, 0);
        const std::uint64_t data_at = unzGetCurrentFileZStreamPos64(zip.zip);
        const std::uint64_t local_at =
            data_at - static_cast<std::uint64_t>(local_extra) - raw.size() - kLocalBytes;
        const bool same_name =
            local_extra >= 0 && data_at >= raw.size() + kLocalBytes + local_extra &&
            std::memcmp(raw.data(), bytes.data() + local_at + kLocalBytes, raw.size()) == 0;
        bool data_ok = same_name;
        if (same_name && !entry.is_folder)
            data_ok = reader.Read(zip.zip, header.method, info.uncompressed_size,
                                  static_cast<std::uint32_t>(info.crc),
                                  [](const unsigned char*, std::size_t) { return true; });
        unzCloseCurrentFile(zip.zip);
        if (!same_name) return Refuse(Shown(entry, raw), "its local header names it differently");
        if (!data_ok)
            return Refuse(Shown(entry, raw),
                          "its data cannot be read or does not match its size or CRC-32");
        if (mark) {
            flag_patches.push_back(static_cast<std::size_t>(unzGetOffset64(zip.zip)) +
                                   kFlagsInCentral);
            flag_patches.push_back(static_cast<std::size_t>(local_at) + kFlagsInLocal);
            ++verdict.marked_utf8;
        }
        ++verdict.entries;
    }
    for (std::size_t at : flag_patches) bytes[at + 1] |= zip::kFlagUtf8 >> 8;
    verdict.accepted = true;
    verdict.archive = std::move(bytes);
    return verdict;
}

}  // namespace velmora::payload_check
