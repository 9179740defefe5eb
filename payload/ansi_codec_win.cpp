#include <windows.h>

#include "payload/ansi_codec.h"

namespace velmora::zip {
namespace {

bool IsLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

std::optional<std::u16string> ToWide(const std::string& ansi) {
    if (ansi.empty()) return std::u16string();
    const int size = static_cast<int>(ansi.size());
    const int length =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size,
                            reinterpret_cast<wchar_t*>(&wide[0]), length) != length)
        return std::nullopt;
    return wide;
}

// No best fit and no default character: a character the code page lacks
// makes the conversion fail instead of turning into a look-alike or "?".
// A system whose ANSI code page is UTF-8 refuses both flags (and needs
// neither: it writes every character); the round trip the rules make
// still judges the result.
std::optional<std::string> ToAnsi(const std::u16string& wide) {
    if (wide.empty()) return std::string();
    const auto* source = reinterpret_cast<const wchar_t*>(wide.data());
    const int size = static_cast<int>(wide.size());
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* const used_default_out = utf8 ? nullptr : &used_default;
    const int length =
        WideCharToMultiByte(CP_ACP, flags, source, size, nullptr, 0, nullptr, used_default_out);
    if (length <= 0 || used_default) return std::nullopt;
    std::string ansi(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, source, size, &ansi[0], length, nullptr,
                            used_default_out) != length ||
        used_default)
        return std::nullopt;
    return ansi;
}

}  // namespace

const AnsiCodec& SystemAnsiCodec() {
    static const AnsiCodec codec{ToWide, ToAnsi, IsLeadByte};
    return codec;
}

}  // namespace velmora::zip
