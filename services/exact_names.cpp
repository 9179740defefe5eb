#include "services/exact_names.h"

namespace velmora::names {
namespace {

constexpr wchar_t kSeparator = L'\\';
constexpr std::uint32_t kNameSurrogateBit = 0x20000000;

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Length of "X:\" or of "\\server\share\" (the share's separator may be
// missing at the end of the path); 0 when the path has neither.
std::size_t RootLength(const WideText& full) {
    if (full.size() >= 3 && IsAsciiLetter(full[0]) && full[1] == L':' && full[2] == kSeparator)
        return 3;
    if (full.size() < 3 || full[0] != kSeparator || full[1] != kSeparator) return 0;
    if (full[2] == L'?' || full[2] == L'.' || full[2] == kSeparator) return 0;
    const std::size_t server_end = full.find(kSeparator, 2);
    if (server_end == WideText::npos || server_end + 1 >= full.size()) return 0;
    if (full[server_end + 1] == kSeparator) return 0;  // no share name
    const std::size_t share_end = full.find(kSeparator, server_end + 1);
    return share_end == WideText::npos ? full.size() : share_end + 1;
}

}  // namespace

std::optional<FullPath> SplitFullPath(const WideText& full) {
    const std::size_t root_length = RootLength(full);
    if (root_length == 0) return std::nullopt;
    FullPath path;
    path.root = full.substr(0, root_length);
    if (path.root.back() != kSeparator) path.root += kSeparator;
    std::size_t at = root_length;
    while (at < full.size()) {
        std::size_t end = full.find(kSeparator, at);
        if (end == WideText::npos) end = full.size();
        if (end > at) path.components.push_back(full.substr(at, end - at));
        at = end + 1;
    }
    return path;
}

WideText JoinComponents(const FullPath& path, std::size_t count) {
    WideText joined = path.root;
    for (std::size_t i = 0; i < count && i < path.components.size(); ++i) {
        if (i > 0) joined += kSeparator;
        joined += path.components[i];
    }
    return joined;
}

WideText ChildPath(const WideText& folder, const WideText& name) {
    if (!folder.empty() && folder.back() == kSeparator) return folder + name;
    return folder + kSeparator + name;
}

bool IsRedirectingReparsePoint(std::optional<std::uint32_t> tag) {
    if (!tag || *tag == 0) return true;
    return (*tag & kNameSurrogateBit) != 0;
}

}  // namespace velmora::names
