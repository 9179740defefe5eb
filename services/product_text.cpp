#include "services/product_text.h"

#include <windows.h>

namespace velmora {
namespace {

constexpr UINT kProductCodePage = 936;

}  // namespace

std::wstring CodePageToWide(unsigned code_page, const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::wstring ProductTextToWide(const Text& text) { return CodePageToWide(kProductCodePage, text); }

}  // namespace velmora
