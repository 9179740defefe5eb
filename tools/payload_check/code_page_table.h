// Every code page conversion the entry rules may make, printed one per
// line, so that the build machine's conversions (iconv) and the
// installer's (Windows) can be compared whole:
//   "A <bytes> <UTF-16 units>"  for each one- or two-byte sequence read
//   "W <unit> <bytes>"          for each UTF-16 unit written exactly
// Conversions are per character in this code page, so two tables that
// agree decide every name alike. Private-use characters are left out: the
// rules refuse them whatever the tables say.
#pragma once

#include <cstdio>
#include <string>

#include "payload/ansi_codec.h"

namespace velmora::payload_check {

inline void PrintHex(const std::string& bytes) {
    for (unsigned char c : bytes) std::printf("%02X", c);
}

inline bool IsPrivateUse(const std::u16string& wide) {
    for (char16_t c : wide)
        if (c >= 0xE000 && c <= 0xF8FF) return true;
    return false;
}

inline int PrintCodePageTable() {
    const zip::AnsiCodec& codec = zip::SystemAnsiCodec();
    for (int first = 0x01; first <= 0xFF; ++first) {
        const bool lead = codec.is_lead(static_cast<unsigned char>(first));
        for (int second = lead ? 0x01 : -1; second <= (lead ? 0xFF : -1); ++second) {
            std::string bytes(1, static_cast<char>(first));
            if (second >= 0) bytes += static_cast<char>(second);
            const auto wide = codec.to_wide(bytes);
            if (!wide || IsPrivateUse(*wide)) continue;
            std::printf("A ");
            PrintHex(bytes);
            std::printf(" ");
            for (char16_t unit : *wide) std::printf("%04X", static_cast<unsigned>(unit));
            std::printf("\n");
        }
    }
    for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
        if ((unit >= 0xD800 && unit <= 0xDFFF) ||
            IsPrivateUse(std::u16string(1, static_cast<char16_t>(unit))))
            continue;
        const auto ansi = codec.to_ansi(std::u16string(1, static_cast<char16_t>(unit)));
        if (!ansi) continue;
        std::printf("W %04X ", unit);
        PrintHex(*ansi);
        std::printf("\n");
    }
    return 0;
}

}  // namespace velmora::payload_check
