#include <windows.h>

#include "payload/ansi_codec.h"

namespace velmora::zip {
namespace {

bool IsLeadByte(unsigned char b) { return IsDBCSLeadByte(b) != FALSE; }

std::optional<std::u16string> ToWide(const std::string& ansi) {
    if (ansi.empty()) return std::u16string();
    const int size = static_cast<int>(ansi.size());
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::u16string wide(static_cast<std::size_t>(length), u'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size,
                            reinterpret_cast<wchar_t*>(&wide[0]), length) != length)
        return std::nullopt;
    return wide;
}

// No best fit and no default character: a character the code page lacks
// makes the conversion fail instead of turning into a look-alike or "?".
std::optional<std::string> ToAnsi(const std::u16string& wide) {
    if (wide.empty()) return std::string();
    const auto* source = reinterpret_cast<const wchar_t*>(wide.data());
    const int size = static_cast<int>(wide.size());
    BOOL used_default = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, size, nullptr, 0,
                                           nullptr, &used_default);
    if (length <= 0 || used_default) return std::nullopt;
    std::string ansi(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, size, &ansi[0], length, nullptr,
                            &used_default) != length ||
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
