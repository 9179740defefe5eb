// One file entry written from the archive's bytes: the entry's data taken
// straight from mapped views of the archive file, deflated data decoded
// whole by libdeflate where the entry's sizes allow it, and the result
// judged against the size and CRC-32 the central directory declares. Any
// thread may write any entry; each thread keeps its own EntryWriter.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "payload/zip_entry_rules.h"
#include "services/win32_handles.h"

struct libdeflate_decompressor;

namespace velmora::zip {

// A file entry as the walk of the central directory and the local header
// found it, everything needed to write it without the ZIP reader.
struct FileJob {
    int index = 0;
    std::string output_path;
    std::uint32_t attributes = 0;  // creation attributes (the mapped ones)
    EntryTimes times;
    int method = 0;                // 0 stored, 8 deflated
    std::uint64_t data_offset = 0;  // of the entry's data in the archive file
    std::uint64_t packed_size = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// The archive file, open for shared reading, as one read-only section that
// every thread maps its own views of.
class ArchiveSection {
  public:
    // False when the file cannot be opened or mapped.
    bool Open(const std::string& path);
    HANDLE section() const { return section_.get(); }
    std::uint64_t size() const { return size_; }

  private:
    win32::UniqueFile file_;
    win32::UniqueHandle section_;
    std::uint64_t size_ = 0;
};

// One thread's read-only view of the archive: a window of a few MB mapped
// around the bytes asked for, kept while the next entries lie inside it
// (entries come in archive order), moved when they do not. Address space,
// not memory: the pages are the file's, never private.
class ArchiveView {
  public:
    explicit ArchiveView(const ArchiveSection& archive) : archive_(archive) {}
    ~ArchiveView();
    ArchiveView(const ArchiveView&) = delete;
    ArchiveView& operator=(const ArchiveView&) = delete;

    // The archive's bytes [offset, offset + size); nullptr when they do not
    // all lie inside the file or cannot be mapped.
    const std::uint8_t* Bytes(std::uint64_t offset, std::size_t size);

  private:
    void Unmap();

    const ArchiveSection& archive_;
    void* base_ = nullptr;
    std::uint64_t base_offset_ = 0;
    std::size_t base_size_ = 0;
};

// Entries up to this size are decoded into the thread's own buffer and
// written with one call; larger ones are decoded straight into a mapped
// view of the output file, so that no large entry is ever held in private
// memory.
constexpr std::size_t kBufferedEntryBytes = 1 << 20;
// Entries above this size (packed or unpacked) are not given one view:
// they are inflated by zlib through a bounded buffer, the archive read in
// pieces, so that a 32-bit process never needs more address space for
// one entry than this.
constexpr std::size_t kLargestViewedEntryBytes = 32 << 20;

// zlib (built with BUILDFIXED) makes its fixed Huffman tables at the
// first inflation that needs them, through shared state that two threads
// doing it at once would corrupt: made here, before any worker runs, by
// inflating one empty fixed block.
void PrepareSharedTables();

class EntryWriter {
  public:
    explicit EntryWriter(const ArchiveSection& archive);
    ~EntryWriter();
    EntryWriter(const EntryWriter&) = delete;
    EntryWriter& operator=(const EntryWriter&) = delete;

    // Creates or replaces the job's file with its creation attributes,
    // writes the entry's data, sets its times and clears its attributes.
    // True only when the data was whole and matched its size and CRC-32.
    // `created` tells whether no file was there before.
    bool Write(const FileJob& job, bool& created);

  private:
    bool WriteData(HANDLE file, const FileJob& job);
    bool WriteStored(HANDLE file, const FileJob& job);
    bool DecodeIntoBuffer(HANDLE file, const FileJob& job, const std::uint8_t* packed);
    bool DecodeIntoFileView(HANDLE file, const FileJob& job, const std::uint8_t* packed);
    bool InflateInPieces(HANDLE file, const FileJob& job);
    bool Decode(const std::uint8_t* packed, const FileJob& job, std::uint8_t* out);

    ArchiveView view_;
    libdeflate_decompressor* decompressor_;
    std::vector<std::uint8_t> buffer_;  // grown on demand up to kBufferedEntryBytes
};

}  // namespace velmora::zip
