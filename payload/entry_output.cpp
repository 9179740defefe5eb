#include "payload/entry_output.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

#include "payload/zip_entry_data.h"

namespace velmora::zip {
namespace {

constexpr int kStored = 0;

// Views start on the system's allocation granularity (64 KB everywhere).
constexpr std::uint64_t kViewAlignment = 65536;
// A window this large holds every small entry of a stretch of the archive,
// so that most entries cost no mapping of their own.
constexpr std::size_t kWindowBytes = 8 << 20;
// Pieces of an entry too large for one view: the archive's bytes are
// mapped this much at a time, the inflated bytes written this much at a
// time.
constexpr std::size_t kPieceBytes = 1 << 20;
constexpr std::size_t kInflatedChunkBytes = 65536;

// A write that does not take every byte is a failure: a short write on a
// full disk would otherwise leave a truncated file behind a success.
bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, kWindowBytes));
        DWORD written = 0;
        if (!WriteFile(file, data, wanted, &written, nullptr) || written != wanted) return false;
        data += wanted;
        size -= wanted;
    }
    return true;
}

// Opens `path` for writing (and reading, which a writable view of it
// needs), replacing a file already there. A read-only, hidden or system
// copy left by an earlier install refuses the open until its attributes
// are cleared; they are cleared after any refusal and the open tried once
// more, which ends as clearing them before every open did while sparing a
// missing file the extra call.
HANDLE CreateForReplacing(const std::string& path, DWORD attributes, bool& created) {
    const auto open = [&] {
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           attributes, nullptr);
    };
    HANDLE file = open();
    if (file == INVALID_HANDLE_VALUE) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        file = open();
    }
    created = file != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
    return file;
}

FILETIME ToFileTime(std::uint64_t value) {
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

void ApplyTimes(HANDLE file, const EntryTimes& times) {
    FILETIME creation{}, access{}, write{};
    if (times.creation) creation = ToFileTime(*times.creation);
    if (times.last_access) access = ToFileTime(*times.last_access);
    if (times.last_write) write = ToFileTime(*times.last_write);
    SetFileTime(file, times.creation ? &creation : nullptr, times.last_access ? &access : nullptr,
                times.last_write ? &write : nullptr);
}

// An extracted file keeps none of the attributes it was created with. Set
// through the open handle: by name it was a second open of every file
// (under Wine a path lookup and server round trips, some 20 ms of the
// payload-shaped archive's 158 files). Zero times leave the times alone.
void ClearAttributes(HANDLE file) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

bool FitsOneView(const FileJob& job) {
    return job.packed_size <= kLargestViewedEntryBytes && job.size <= kLargestViewedEntryBytes;
}

// A writable view of a whole output file, unmapped when it goes.
class OutputView {
  public:
    OutputView(HANDLE file, std::uint64_t size) {
        // The file's space is reserved first: a page of a view that the
        // disk has no room for would fault when written instead of failing
        // a call (under Wine a SIGBUS). A system that cannot reserve for
        // another reason gets the bounded path instead.
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
        if (!SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) {
            // A file that cannot fit fails at once, without filling the
            // disk that the other threads' files are written to.
            no_room_ = GetLastError() == ERROR_DISK_FULL;
            return;
        }
        win32::UniqueHandle section(CreateFileMappingA(file, nullptr, PAGE_READWRITE,
                                                       static_cast<DWORD>(size >> 32),
                                                       static_cast<DWORD>(size), nullptr));
        if (!section) return;
        data_ = static_cast<std::uint8_t*>(
            MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(size)));
    }
    ~OutputView() {
        if (data_) UnmapViewOfFile(data_);
    }
    OutputView(const OutputView&) = delete;
    OutputView& operator=(const OutputView&) = delete;
    std::uint8_t* data() const { return data_; }
    bool no_room() const { return no_room_; }

  private:
    std::uint8_t* data_ = nullptr;
    bool no_room_ = false;
};

}  // namespace

void PrepareSharedTables() {
    RawInflater inflater;
    if (!inflater.ready()) return;
    Bytef empty_fixed_block[] = {0x03, 0x00};
    Bytef out[1];
    z_stream& stream = inflater.stream();
    stream.next_in = empty_fixed_block;
    stream.avail_in = sizeof empty_fixed_block;
    stream.next_out = out;
    stream.avail_out = sizeof out;
    inflate(&stream, Z_FINISH);
}

bool ArchiveSection::Open(const std::string& path) {
    file_.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file_ || !GetFileSizeEx(file_.get(), &size) || size.QuadPart == 0) return false;
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    section_.reset(CreateFileMappingA(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    return section_.valid();
}

ArchiveView::~ArchiveView() { Unmap(); }

void ArchiveView::Unmap() {
    if (base_) UnmapViewOfFile(base_);
    base_ = nullptr;
    base_size_ = 0;
}

const std::uint8_t* ArchiveView::Bytes(std::uint64_t offset, std::size_t size) {
    const std::uint64_t file_size = archive_.size();
    if (offset > file_size || size > file_size - offset) return nullptr;
    if (base_ && offset >= base_offset_ && offset + size <= base_offset_ + base_size_)
        return static_cast<const std::uint8_t*>(base_) + (offset - base_offset_);
    Unmap();
    const std::uint64_t start = offset & ~(kViewAlignment - 1);
    const std::uint64_t end = std::min<std::uint64_t>(
        file_size, std::max<std::uint64_t>(offset + size, start + kWindowBytes));
    base_ = MapViewOfFile(archive_.section(), FILE_MAP_READ, static_cast<DWORD>(start >> 32),
                          static_cast<DWORD>(start), static_cast<SIZE_T>(end - start));
    if (!base_) return nullptr;
    base_offset_ = start;
    base_size_ = static_cast<std::size_t>(end - start);
    return static_cast<const std::uint8_t*>(base_) + (offset - start);
}

EntryWriter::EntryWriter(const ArchiveSection& archive)
    : view_(archive), decompressor_(libdeflate_alloc_decompressor()) {}

EntryWriter::~EntryWriter() { libdeflate_free_decompressor(decompressor_); }

bool EntryWriter::Write(const FileJob& job, bool& created) {
    win32::UniqueFile file(CreateForReplacing(job.output_path, job.attributes, created));
    if (!file) return false;
    const HANDLE handle = file.get();
    if (!WriteData(handle, job)) return false;
    if (GetFileType(handle) == FILE_TYPE_DISK) ApplyTimes(handle, job.times);
    ClearAttributes(handle);
    return true;
}

bool EntryWriter::WriteData(HANDLE file, const FileJob& job) {
    if (job.method == kStored) return WriteStored(file, job);
    if (!decompressor_) return false;
    if (!FitsOneView(job)) return InflateInPieces(file, job);
    const std::uint8_t* packed =
        view_.Bytes(job.data_offset, static_cast<std::size_t>(job.packed_size));
    if (!packed) return false;
    if (job.size <= kBufferedEntryBytes) return DecodeIntoBuffer(file, job, packed);
    return DecodeIntoFileView(file, job, packed);
}

// Stored data goes from the archive's view to the file as it is, in pieces
// that never need more than one window.
bool EntryWriter::WriteStored(HANDLE file, const FileJob& job) {
    if (job.packed_size != job.size) return false;
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < job.size;) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(job.size - done, kPieceBytes));
        const std::uint8_t* data = view_.Bytes(job.data_offset + done, piece);
        if (!data) return false;
        crc = libdeflate_crc32(crc, data, piece);
        if (!WriteAll(file, data, piece)) return false;
        done += piece;
    }
    return crc == job.crc;
}

// The whole stream decoded into exactly the declared size: more data than
// declared, less, or a stream that does not end inside the stored bytes
// all fail, and the result must match the declared CRC-32.
bool EntryWriter::Decode(const std::uint8_t* packed, const FileJob& job, std::uint8_t* out) {
    std::size_t consumed = 0;
    return libdeflate_deflate_decompress_ex(
               decompressor_, packed, static_cast<std::size_t>(job.packed_size), out,
               static_cast<std::size_t>(job.size), &consumed, nullptr) == LIBDEFLATE_SUCCESS &&
           libdeflate_crc32(0, out, static_cast<std::size_t>(job.size)) == job.crc;
}

bool EntryWriter::DecodeIntoBuffer(HANDLE file, const FileJob& job, const std::uint8_t* packed) {
    const auto size = static_cast<std::size_t>(job.size);
    // An empty entry still has a stream to check; the decoder needs a place.
    if (buffer_.size() < std::max<std::size_t>(size, 1))
        buffer_.resize(std::max<std::size_t>(size, 1));
    return Decode(packed, job, buffer_.data()) && WriteAll(file, buffer_.data(), size);
}

bool EntryWriter::DecodeIntoFileView(HANDLE file, const FileJob& job, const std::uint8_t* packed) {
    {
        const OutputView out(file, job.size);
        if (out.data()) return Decode(packed, job, out.data());
        if (out.no_room()) return false;
    }
    return InflateInPieces(file, job);
}

// The bounded path: zlib inflates the archive's bytes, mapped a piece at a
// time, through one chunk of output written as it fills. Exactly the
// declared size must come out of a stream that ends inside the stored
// bytes.
bool EntryWriter::InflateInPieces(HANDLE file, const FileJob& job) {
    // A view that failed may have left the file at its full size.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return false;
    RawInflater inflater;
    if (!inflater.ready()) return false;
    std::vector<std::uint8_t> chunk(kInflatedChunkBytes);
    std::uint64_t read = 0;
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    const auto next_piece = [&](z_stream& stream) {
        if (read == job.packed_size) return false;  // the stream goes on past the stored bytes
        const auto piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(job.packed_size - read, kPieceBytes));
        const std::uint8_t* data = view_.Bytes(job.data_offset + read, piece);
        if (!data) return false;
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(piece);
        read += piece;
        return true;
    };
    const auto write = [&](const unsigned char* data, std::size_t made) {
        produced += made;
        if (produced > job.size) return false;
        crc = libdeflate_crc32(crc, data, made);
        return WriteAll(file, data, made);
    };
    return InflateToEnd(inflater.stream(), chunk.data(), chunk.size(), next_piece, write) &&
           produced == job.size && crc == job.crc;
}

}  // namespace velmora::zip
