// An entry's data as the extraction takes it: read through minizip with
// the entry opened raw, inflated here when deflated, and handed on in
// chunks; the whole is judged against the size and CRC-32 the central
// directory declares. Platform-free, so that the build's check reads every
// entry exactly as the installer will.
#pragma once

#include <unzip.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "payload/zip_entry_rules.h"

namespace velmora::zip {

// The current entry's central-directory record as the entry rules take it
// (name bytes, extra field, flags, method, attributes, size); INFO receives
// the rest of minizip's reading (CRC-32, times, disk number). False when
// minizip cannot read the record.
bool ReadEntryHeader(unzFile zip, EntryHeader& header, unz_file_info64& info);

// Entry data passes through buffers of this size, read and written in
// order; nothing larger than one chunk of an entry's output is ever held.
// Every chunk costs a write into the system (under Wine a call that goes
// through the server's file lookup), one inflate call and one CRC-32
// call: at 16 KB the payload-shaped archive took about 3,000 of each.
constexpr unsigned kChunkBytes = 65536;

// The current entry's data, opened raw: the compressed bytes exactly as
// stored, so that the inflation can tell where the stream ends. Opening
// reads the local header and checks it against the central directory.
class OpenEntryData {
  public:
    explicit OpenEntryData(unzFile zip)
        : zip_(zip), open_(unzOpenCurrentFile2(zip, nullptr, nullptr, 1) == UNZ_OK) {}
    ~OpenEntryData() {
        if (open_) unzCloseCurrentFile(zip_);
    }
    OpenEntryData(const OpenEntryData&) = delete;
    OpenEntryData& operator=(const OpenEntryData&) = delete;
    bool is_open() const { return open_; }

  private:
    unzFile zip_;
    bool open_;
};

// A raw-deflate inflater (no zlib header, as ZIP stores entries), ended
// when it goes.
class RawInflater {
  public:
    RawInflater() : ready_(inflateInit2(&stream_, -MAX_WBITS) == Z_OK) {}
    ~RawInflater() {
        if (ready_) inflateEnd(&stream_);
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;
    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
    bool ready_;
};

// Takes one chunk of output; false stops the read as a failure.
using DataSink = std::function<bool(const unsigned char* data, std::size_t size)>;

// Gives the inflater its next input (next_in, avail_in); false when there
// is none left.
using InflateInput = std::function<bool(z_stream& stream)>;

// Inflates a raw-deflate stream to its end through `room` bytes of `out`,
// each piece of output handed to `take`. True only when the stream ended
// with every piece taken; false on damaged data, on input that runs out
// before the stream ends (the data was cut short), on a piece refused, and
// on a call that could make no progress with input left.
bool InflateToEnd(z_stream& stream, unsigned char* out, std::size_t room, const InflateInput& input,
                  const DataSink& take);

class EntryDataReader {
  public:
    // Reads the open entry to its end. True only when the data was read
    // whole, every chunk was taken, and the bytes match the declared size
    // and CRC-32; more bytes than declared stop the read at once.
    bool Read(unzFile zip, int method, std::uint64_t declared_size, std::uint32_t declared_crc,
              const DataSink& sink);

  private:
    class Check;
    bool CopyStored(unzFile zip, Check& check, const DataSink& sink);
    bool CopyDeflated(unzFile zip, Check& check, const DataSink& sink);

    std::vector<unsigned char> input_ = std::vector<unsigned char>(kChunkBytes);
    std::vector<unsigned char> output_;  // inflated data; allocated on the first deflated entry
};

}  // namespace velmora::zip
