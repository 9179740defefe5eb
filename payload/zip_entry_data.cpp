#include "payload/zip_entry_data.h"

#include <zlib.h>

namespace velmora::zip {

bool ReadEntryHeader(unzFile zip, EntryHeader& header, unz_file_info64& info) {
    // Asked twice: first for the lengths, then for the bytes.
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    header.raw_name.resize(info.size_filename + 1);
    header.central_extra.resize(info.size_file_extra + 1);
    if (unzGetCurrentFileInfo64(
            zip, &info, &header.raw_name[0], static_cast<uLong>(header.raw_name.size()),
            header.central_extra.data(), static_cast<uLong>(header.central_extra.size()), nullptr,
            0) != UNZ_OK)
        return false;
    header.raw_name.resize(info.size_filename);
    header.central_extra.resize(info.size_file_extra);
    header.flags = static_cast<std::uint16_t>(info.flag);
    header.method = static_cast<std::uint16_t>(info.compression_method);
    header.external = static_cast<std::uint32_t>(info.external_fa);
    header.uncompressed_size = info.uncompressed_size;
    return true;
}

namespace {

constexpr int kStored = 0;

}  // namespace

// Counts the bytes and the CRC-32 of an entry's data as it passes, so that
// corrupt or truncated data is never reported as a good file.
class EntryDataReader::Check {
  public:
    explicit Check(std::uint64_t declared_size) : declared_size_(declared_size) {}
    // False once more bytes arrived than the entry declares.
    bool Add(const unsigned char* data, std::size_t size) {
        seen_ += size;
        crc_ = crc32(crc_, data, static_cast<uInt>(size));
        return seen_ <= declared_size_;
    }
    bool Matches(std::uint32_t declared_crc) const {
        return seen_ == declared_size_ && crc_ == declared_crc;
    }

  private:
    std::uint64_t declared_size_;
    std::uint64_t seen_ = 0;
    uLong crc_ = crc32(0, nullptr, 0);
};

bool EntryDataReader::Read(unzFile zip, int method, std::uint64_t declared_size,
                           std::uint32_t declared_crc, const DataSink& sink) {
    Check check(declared_size);
    const bool copied =
        method == kStored ? CopyStored(zip, check, sink) : CopyDeflated(zip, check, sink);
    return copied && check.Matches(declared_crc);
}

bool EntryDataReader::CopyStored(unzFile zip, Check& check, const DataSink& sink) {
    for (;;) {
        const int got = unzReadCurrentFile(zip, input_.data(), kChunkBytes);
        if (got < 0) return false;
        if (got == 0) return true;
        const auto size = static_cast<std::size_t>(got);
        if (!check.Add(input_.data(), size) || !sink(input_.data(), size)) return false;
    }
}

bool InflateToEnd(z_stream& stream, unsigned char* out, std::size_t room, const InflateInput& input,
                  const DataSink& take) {
    bool needs_input = true;
    for (;;) {
        if (stream.avail_in == 0 && needs_input && !input(stream)) return false;
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return false;
        if (!take(out, room - stream.avail_out)) return false;
        if (status == Z_STREAM_END) return true;
        // No progress with input and room left would loop forever.
        if (status == Z_BUF_ERROR && stream.avail_in != 0) return false;
        // A full output chunk may leave inflated bytes pending inside the
        // inflater: drain them before asking for more input.
        needs_input = stream.avail_out != 0;
    }
}

bool EntryDataReader::CopyDeflated(unzFile zip, Check& check, const DataSink& sink) {
    RawInflater inflater;
    if (!inflater.ready()) return false;
    if (output_.empty()) output_.resize(kChunkBytes);
    const auto read_stored = [&](z_stream& stream) {
        const int got = unzReadCurrentFile(zip, input_.data(), kChunkBytes);
        if (got <= 0) return false;
        stream.next_in = input_.data();
        stream.avail_in = static_cast<uInt>(got);
        return true;
    };
    const auto take = [&](const unsigned char* data, std::size_t size) {
        return check.Add(data, size) && sink(data, size);
    };
    return InflateToEnd(inflater.stream(), output_.data(), kChunkBytes, read_stored, take);
}

}  // namespace velmora::zip
