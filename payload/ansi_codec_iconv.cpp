#include <iconv.h>

#include <cerrno>
#include <vector>

#include "payload/ansi_codec.h"

namespace velmora::zip {
namespace {

// Code page 936 as the build machine's C library knows it; the tests
// compare it with the Windows tables character by character.
constexpr char kCodePage[] = "CP936";
constexpr char kWide[] = "UTF-16LE";

// Lead bytes of code page 936, as IsDBCSLeadByte reports them there.
bool IsLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Converts all of `in` or nothing. No "//TRANSLIT": a character the target
// lacks is an error, not a look-alike.
std::optional<std::vector<char>> Convert(const char* to, const char* from, const char* data,
                                         std::size_t size) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::vector<char> out(size * 4 + 8);
    char* in_at = const_cast<char*>(data);
    std::size_t in_left = size;
    char* out_at = out.data();
    std::size_t out_left = out.size();
    const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
    const bool flushed =
        iconv(cd, nullptr, nullptr, &out_at, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (done != 0 || in_left != 0 || !flushed) return std::nullopt;
    out.resize(out.size() - out_left);
    return out;
}

std::optional<std::u16string> ToWide(const std::string& ansi) {
    const auto bytes = Convert(kWide, kCodePage, ansi.data(), ansi.size());
    if (!bytes) return std::nullopt;
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
        wide += static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                      static_cast<unsigned char>((*bytes)[i + 1]) << 8);
    return wide;
}

std::optional<std::string> ToAnsi(const std::u16string& wide) {
    std::vector<char> bytes;
    for (char16_t c : wide) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    const auto ansi = Convert(kCodePage, kWide, bytes.data(), bytes.size());
    if (!ansi) return std::nullopt;
    return std::string(ansi->begin(), ansi->end());
}

}  // namespace

const AnsiCodec& SystemAnsiCodec() {
    static const AnsiCodec codec{ToWide, ToAnsi, IsLeadByte};
    return codec;
}

}  // namespace velmora::zip
