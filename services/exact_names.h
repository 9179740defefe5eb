// Paths and names as the file system spells them: wide characters, never
// the ANSI code page's best-fit look-alikes (where "Ðata" would come back
// as "Data", a different entry). No Windows API here: the same rules are
// built and tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::names {

using WideText = std::wstring;

// A full path taken apart: the fixed root ("X:\" or "\\server\share\"),
// which no removal or check ever touches, and the names below it.
struct FullPath {
    WideText root;
    std::vector<WideText> components;
};

// Splits a full path as the system makes it. Empty names (doubled or
// trailing separators) are dropped. Relative paths, device paths
// ("\\.\", "\\?\") and a UNC root without its share give nothing.
std::optional<FullPath> SplitFullPath(const WideText& full);

// The root followed by the first `count` components.
WideText JoinComponents(const FullPath& path, std::size_t count);

// A folder and a name in it.
WideText ChildPath(const WideText& folder, const WideText& name);

// Whether a reparse point redirects to another name. Mount points and
// symbolic links do (their tags carry the name-surrogate bit); data
// reparse points such as deduplicated or cloud placeholder files do not.
// An unknown tag (none could be read, or 0) counts as a link.
bool IsRedirectingReparsePoint(std::optional<std::uint32_t> tag);

}  // namespace velmora::names
