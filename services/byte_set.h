// A byte-set: a counted block of bytes laid out as a header (dimension
// count 1, byte count N, both 32-bit little-endian) followed by the N
// bytes. ByteSetView refers to one without copying it.
#pragma once

#include <cstdint>
#include <cstring>

namespace velmora {

struct ByteSetView {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

// Reads the header at `header`. A header whose dimension count is not 1 or
// whose count is negative gives an empty view.
inline ByteSetView ByteSetFromHeader(const void* header) {
    std::int32_t fields[2];
    std::memcpy(fields, header, sizeof fields);
    if (fields[0] != 1 || fields[1] < 0) return {};
    return {static_cast<const std::uint8_t*>(header) + sizeof fields,
            static_cast<std::uint32_t>(fields[1])};
}

}  // namespace velmora
