#include "payload/zip_unit.h"

#include <windows.h>

#include <unzip.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "payload/ansi_codec.h"
#include "payload/entry_output.h"
#include "payload/entry_workers.h"
#include "payload/zip_entry_data.h"
#include "payload/zip_entry_rules.h"
#include "services/files.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

constexpr int kFinalPercent = 100;

bool IsLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

// Whether anything exists at `path`, as FindFirstFileA finds it. A folder
// prefix of a chain ends with "\", which FindFirstFileA never matches, and
// a drive root is never found by it, so those are asked without the
// separator first and as they are after that.
bool ExistsAt(const std::string& path) {
    if (path.empty()) return false;
    std::string sought = path;
    if (zip::EndsWithBackslash(sought, IsLeadByte)) sought.pop_back();
    if (!sought.empty() && velmora::PathExists(sought)) return true;
    return zip::EndsWithBackslash(path, IsLeadByte) &&
           GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folders one extraction has already found or made, as
// zip::FolderChainPrefixes spells them. Every folder entry walks the chain
// from the drive root down, and asking the file system again for the same
// upper folders at every entry is the costly part of making a tree.
using KnownFolders = std::set<std::string>;

// Creates every missing folder along `path`, separators found two-byte
// aware so that a Chinese character ending in 0x5C stays one name.
// Prefixes in `known` are taken as present without a test; the ones
// found or made here are added to it.
// `made`, when given, is told every folder this call created.
bool CreateFolderChain(const std::string& path, KnownFolders& known,
                       const std::function<void(const std::string&)>& made = {}) {
    for (const std::string& prefix : zip::FolderChainPrefixes(path, IsLeadByte)) {
        if (known.count(prefix) != 0) continue;
        // Anything found there counts as present: a file in the way makes
        // the next level, or the entry's files, fail.
        if (!ExistsAt(prefix)) {
            if (CreateDirectoryA(prefix.c_str(), nullptr)) {
                if (made) made(prefix);
            } else if (!(GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(prefix))) {
                // Another writer may have made it between the test and the call.
                return false;
            }
        }
        known.insert(prefix);
    }
    return true;
}

// The archive test on the file's first bytes (a local header whose name
// is not empty); a file too short for it fails.
bool PassesArchiveTest(zip::ArchiveView& view, std::uint64_t size) {
    if (size < zip::kArchiveTestBytes) return false;
    const std::uint8_t* head = view.Bytes(0, zip::kArchiveTestBytes);
    return head && zip::PassesArchiveTest(head, zip::kArchiveTestBytes);
}

// Whether the archive's end record is whole (zip::HasWholeEndRecord).
bool HasWholeEndRecord(zip::ArchiveView& view, std::uint64_t size) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, zip::kEndRecordSearchBytes));
    const std::uint8_t* tail = view.Bytes(size - wanted, wanted);
    return tail && zip::HasWholeEndRecord(tail, wanted);
}

// The archive as the reader sees it: read from a view of the archive's
// file, the same section the entries' data is taken from. The reader takes
// the central directory and every local header a few bytes at a time; from
// the view each is a copy, not a call into the system. Reads past the end
// of the file give what the file had, as a file's reads do.
class ViewedArchive {
  public:
    ViewedArchive(zip::ArchiveView& view, std::uint64_t size) : view_(view), size_(size) {
        functions_ = {Open, Read, Write, Tell, Seek, Close, Error, this};
    }
    ViewedArchive(const ViewedArchive&) = delete;
    ViewedArchive& operator=(const ViewedArchive&) = delete;
    zlib_filefunc64_def* functions() { return &functions_; }

  private:
    static ViewedArchive& Self(voidpf opaque) { return *static_cast<ViewedArchive*>(opaque); }

    static voidpf ZCALLBACK Open(voidpf opaque, const void*, int) {
        Self(opaque).position_ = 0;
        return opaque;
    }

    static uLong ZCALLBACK Read(voidpf opaque, voidpf, void* buffer, uLong size) {
        ViewedArchive& self = Self(opaque);
        if (self.position_ >= self.size_) return 0;
        const auto count = static_cast<uLong>(std::min<std::uint64_t>(size, self.size_ - self.position_));
        const std::uint8_t* bytes = self.view_.Bytes(self.position_, count);
        if (!bytes) return 0;
        std::memcpy(buffer, bytes, count);
        self.position_ += count;
        return count;
    }

    static uLong ZCALLBACK Write(voidpf, voidpf, const void*, uLong) { return 0; }

    static ZPOS64_T ZCALLBACK Tell(voidpf opaque, voidpf) { return Self(opaque).position_; }

    static long ZCALLBACK Seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
        ViewedArchive& self = Self(opaque);
        switch (origin) {
            case ZLIB_FILEFUNC_SEEK_SET:
                self.position_ = offset;
                return 0;
            case ZLIB_FILEFUNC_SEEK_CUR:
                self.position_ += offset;
                return 0;
            case ZLIB_FILEFUNC_SEEK_END:
                self.position_ = self.size_ + offset;
                return 0;
            default:
                return -1;
        }
    }

    static int ZCALLBACK Close(voidpf, voidpf) { return 0; }
    static int ZCALLBACK Error(voidpf, voidpf) { return 0; }

    zip::ArchiveView& view_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    zlib_filefunc64_def functions_;
};

struct UnzipTraits {
    static unzFile Invalid() { return nullptr; }
    static void Close(unzFile file) { unzClose(file); }
};
using UniqueUnzip = win32::UniqueResource<unzFile, UnzipTraits>;

}  // namespace

// One run of ExtractArchive: the archive, the destination, the plan that
// decides each entry, and the buffers the entries pass through.
class ZipExtraction {
  public:
    ZipExtraction(ZipUnit& unit, const std::string& archive_path, const std::string& destination)
        : unit_(unit),
          archive_path_(archive_path),
          destination_(destination),
          plan_(destination, zip::SystemAnsiCodec(), false) {}

    int Run();

  private:
    int Walk(unzFile zip, ZPOS64_T declared, zip::EntryWorkers& workers);
    int CountEntries(unzFile zip, ZPOS64_T declared);
    bool ExtractCurrentEntry(unzFile zip, int index, zip::EntryWorkers& workers);
    bool ReadLocalExtra(unzFile zip);

    ZipUnit& unit_;
    const std::string& archive_path_;
    const std::string& destination_;
    zip::ArchivePlan plan_;
    std::vector<std::uint8_t> local_extra_;
    KnownFolders known_folders_;
    zip::ArchiveSection archive_;
};

int ZipExtraction::Run() {
    if (archive_path_.empty() || !ExistsAt(archive_path_)) return ZipUnit::kCannotStart;
    if (!ExistsAt(destination_) && !CreateFolderChain(destination_, known_folders_))
        return ZipUnit::kFailed;

    // One open of the archive, for shared reading, for everything: the
    // tests of its first and last bytes, the reader's walk and the
    // entries' data.
    if (!archive_.Open(archive_path_)) return ZipUnit::kFailed;
    zip::ArchiveView view(archive_);
    if (!PassesArchiveTest(view, archive_.size()) || !HasWholeEndRecord(view, archive_.size()))
        return ZipUnit::kFailed;
    ViewedArchive archive_files(view, archive_.size());
    UniqueUnzip zip(unzOpen2_64(archive_path_.c_str(), archive_files.functions()));
    if (!zip) return ZipUnit::kFailed;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return ZipUnit::kFailed;
    if (global.number_entry == 0) return ZipUnit::kExtracted;

    unit_.total_count_ = CountEntries(zip.get(), global.number_entry);
    zip::EntryWorkers workers(archive_, unit_.worker_threads_ > 0 ? unit_.worker_threads_
                                                                  : zip::DefaultWorkerThreads());
    unit_.threads_used_ = workers.threads();
    const int walked = Walk(zip.get(), global.number_entry, workers);
    if (!workers.Finish()) return ZipUnit::kFailed;
    return walked;
}

// The entries in central-directory order: folders made at once, files
// handed to the workers. Progress is raised as each entry is handed over.
int ZipExtraction::Walk(unzFile zip, ZPOS64_T declared, zip::EntryWorkers& workers) {
    // The end record's count ends the list. The reader takes a count of
    // 65,535 for a possibly overflowed one and reads on past the last
    // entry into the end record, which it reports as damage; any other
    // failure to reach an entry means a damaged central directory, and the
    // entries after it would silently be missing.
    int step = unzGoToFirstFile(zip);
    for (ZPOS64_T index = 0; index < declared; ++index) {
        const int at = static_cast<int>(index);
        if (step != UNZ_OK || !ExtractCurrentEntry(zip, at, workers)) {
            workers.Fail(at);
            return ZipUnit::kFailed;
        }
        if (!unit_.ReportProgress(at, unit_.current_path_)) return ZipUnit::kExtracted;
        if (index + 1 < declared) step = unzGoToNextFile(zip);
    }
    return ZipUnit::kExtracted;
}

int ZipExtraction::CountEntries(unzFile zip, ZPOS64_T declared) {
    int count = 0;
    for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        ++count;
        if (static_cast<ZPOS64_T>(count) == declared) break;
    }
    return count;
}

bool ZipExtraction::ExtractCurrentEntry(unzFile zip, int index, zip::EntryWorkers& workers) {
    unz_file_info64 info;
    zip::EntryHeader header;
    if (!zip::ReadEntryHeader(zip, header, info)) return false;

    // An entry the plan refuses ends the work before anything is written
    // for it: an unsafe name, one Windows would change, one the code page
    // cannot hold, a second entry for the same file, encrypted data.
    zip::PlannedEntry entry = plan_.Admit(header);
    if (entry.problem != zip::EntryProblem::kNone) return false;
    unit_.current_index_ = index;
    unit_.current_path_ = entry.output_path;

    // Opening the data reads the local header and checks it against the
    // central directory; its extra field carries the extended timestamp,
    // and the reader then knows where the entry's data starts.
    zip::OpenEntryData data(zip);
    if (!data.is_open() || !ReadLocalExtra(zip)) return false;

    // The chain ends with the entry's own folder: present already, or made.
    if (entry.is_folder)
        return CreateFolderChain(entry.output_path, known_folders_,
                                 [&](const std::string& made) { workers.NoteMadeFolder(index, made); });

    zip::FileJob job;
    job.index = index;
    job.output_path = std::move(entry.output_path);
    job.attributes = entry.attributes;
    job.times = zip::ComposeEntryTimes(info.dosDate, local_extra_.data(), local_extra_.size());
    job.method = static_cast<int>(info.compression_method);
    job.data_offset = unzGetCurrentFileZStreamPos64(zip);
    job.packed_size = info.compressed_size;
    job.size = info.uncompressed_size;
    job.crc = static_cast<std::uint32_t>(info.crc);
    return workers.Submit(std::move(job));
}

bool ZipExtraction::ReadLocalExtra(unzFile zip) {
    const int size = unzGetLocalExtrafield(zip, nullptr, 0);
    if (size < 0) return false;
    local_extra_.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    return unzGetLocalExtrafield(zip, local_extra_.data(), static_cast<unsigned>(size)) == size;
}

bool ZipUnit::ReportProgress(int index, const std::string& path) {
    current_index_ = index;
    current_path_ = path;
    if (handler_) {
        const std::optional<bool> go_on = handler_(zip::ProgressPercent(index, total_count_));
        if (go_on.has_value() && !*go_on) stop_requested_ = true;
    }
    return !stop_requested_;
}

void ZipUnit::ReportFinal() {
    current_index_ = total_count_;
    if (handler_) handler_(kFinalPercent);
}

void ZipUnit::ResetProgress() {
    total_count_ = 0;
    current_index_ = -1;
    current_path_.clear();
    stop_requested_ = false;
}

int ZipUnit::ExtractArchive(const std::optional<std::string>& archive_path,
                            const std::optional<std::string>& destination) {
    ResetProgress();
    // An empty destination would put the tree at the root of the current
    // drive; it is refused like a missing one.
    if (!archive_path || !destination || destination->empty()) return kCannotStart;
    const int result = ZipExtraction(*this, *archive_path, *destination).Run();
    if (!stop_requested_) ReportFinal();
    return result;
}

}  // namespace velmora
