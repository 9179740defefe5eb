// Hand-built ZIP archives for the extraction tests: every header field is
// written by name, and a test can override any of them to build exactly
// the damage it wants to show.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

using Bytes = std::vector<unsigned char>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Raw deflate (no zlib header), as ZIP method 8 stores it.
inline Bytes Deflate(const Bytes& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::uint32_t Crc32(const Bytes& data) {
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

struct FixtureEntry {
    std::string name;                 // stored as is ("/" separators)
    Bytes data;                       // uncompressed content
    std::uint16_t method = 8;         // 0 stored, 8 deflated
    std::uint32_t external = 0x20;    // DOS archive bit, as Windows archivers store files
    std::uint16_t dos_date = (44 << 9) | (5 << 5) | 6;    // 2024-05-06
    std::uint16_t dos_time = (10 << 11) | (20 << 5) | 15;  // 10:20:30
    Bytes local_extra;                // extra field after the local header
    Bytes central_extra;              // extra field of the central-directory record
    std::uint16_t flags = 0;          // general-purpose flags, both headers
    // Overrides for damaged archives; empty means "the true value".
    std::optional<std::uint32_t> crc;           // both headers
    std::optional<std::uint32_t> local_crc;     // local header only
    std::optional<std::uint32_t> size;          // declared uncompressed size, both headers
    std::optional<Bytes> packed;                // the stored data bytes as written
    bool central_signature_broken = false;

    static FixtureEntry Folder(const std::string& name) {
        FixtureEntry e;
        e.name = name;
        e.method = 0;
        e.external = 0x10;  // DOS directory
        return e;
    }
    static FixtureEntry File(const std::string& name, const std::string& text,
                             std::uint16_t method = 8) {
        FixtureEntry e;
        e.name = name;
        e.data = ToBytes(text);
        e.method = method;
        return e;
    }
};

class ByteWriter {
public:
    void U16(std::uint32_t v) {
        bytes_.push_back(static_cast<unsigned char>(v));
        bytes_.push_back(static_cast<unsigned char>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Append(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void Append(const std::string& s) { bytes_.insert(bytes_.end(), s.begin(), s.end()); }
    std::size_t size() const { return bytes_.size(); }
    Bytes& bytes() { return bytes_; }

private:
    Bytes bytes_;
};

// The archive bytes: local headers with data, central directory, end
// record; no data descriptors, no comment, version made by 63 on MS-DOS.
inline Bytes BuildZip(const std::vector<FixtureEntry>& entries) {
    ByteWriter out;
    ByteWriter central;
    for (const FixtureEntry& e : entries) {
        const Bytes packed = e.packed ? *e.packed : (e.method == 8 ? Deflate(e.data) : e.data);
        const std::uint32_t crc = e.crc ? *e.crc : Crc32(e.data);
        const std::uint32_t size = e.size ? *e.size : static_cast<std::uint32_t>(e.data.size());
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint16_t needed = e.method == 8 ? 20 : 10;

        out.U32(0x04034B50);                          // local header signature
        out.U16(needed);                              // version needed to extract
        out.U16(e.flags);                             // general-purpose flags
        out.U16(e.method);                            // compression method
        out.U16(e.dos_time);                          // DOS time
        out.U16(e.dos_date);                          // DOS date
        out.U32(e.local_crc ? *e.local_crc : crc);    // CRC-32
        out.U32(static_cast<std::uint32_t>(packed.size()));  // compressed size
        out.U32(size);                                // uncompressed size
        out.U16(static_cast<std::uint32_t>(e.name.size()));  // file-name length
        out.U16(static_cast<std::uint32_t>(e.local_extra.size()));  // extra-field length
        out.Append(e.name);
        out.Append(e.local_extra);
        out.Append(packed);

        central.U32(e.central_signature_broken ? 0x02014B51 : 0x02014B50);  // signature
        central.U16(63);                              // version made by: 6.3, MS-DOS
        central.U16(needed);                          // version needed to extract
        central.U16(e.flags);                         // general-purpose flags
        central.U16(e.method);                        // compression method
        central.U16(e.dos_time);                      // DOS time
        central.U16(e.dos_date);                      // DOS date
        central.U32(crc);                             // CRC-32
        central.U32(static_cast<std::uint32_t>(packed.size()));  // compressed size
        central.U32(size);                            // uncompressed size
        central.U16(static_cast<std::uint32_t>(e.name.size()));  // file-name length
        central.U16(static_cast<std::uint32_t>(e.central_extra.size()));  // extra-field length
        central.U16(0);                               // comment length
        central.U16(0);                               // disk number start
        central.U16(0);                               // internal attributes
        central.U32(e.external);                      // external attributes
        central.U32(offset);                          // local header offset
        central.Append(e.name);
        central.Append(e.central_extra);
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out.Append(central.bytes());
    const auto count = static_cast<std::uint32_t>(entries.size());
    out.U32(0x06054B50);                              // end record signature
    out.U16(0);                                       // number of this disk
    out.U16(0);                                       // disk with the central directory
    out.U16(count);                                   // entries on this disk
    out.U16(count);                                   // entries in all
    out.U32(static_cast<std::uint32_t>(central.size()));  // central directory size
    out.U32(central_offset);                          // central directory offset
    out.U16(0);                                       // comment length
    return out.bytes();
}

// An extended-timestamp block: "UT", data size, flags, then the times.
inline Bytes UtBlock(std::uint8_t flags, const std::vector<std::uint32_t>& unix_times) {
    ByteWriter w;
    w.U16(0x5455);                                             // "UT"
    w.U16(static_cast<std::uint32_t>(1 + 4 * unix_times.size()));  // data size
    w.bytes().push_back(flags);                                // which times follow
    for (std::uint32_t t : unix_times) w.U32(t);               // seconds since 1970, UTC
    return w.bytes();
}

}  // namespace velmora::test
