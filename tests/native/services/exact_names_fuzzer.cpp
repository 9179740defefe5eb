// Arbitrary wide paths (two bytes a character, as on Windows) through the
// full-path split. Besides the sanitizers' checks: a split root is one the
// checks may stand on, no component is empty or holds a separator, and
// joining the parts again gives a path that splits the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "services/exact_names.h"

namespace {

using velmora::names::FullPath;
using velmora::names::WideText;

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WideText path;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        path.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8));
    const std::optional<FullPath> split = velmora::names::SplitFullPath(path);
    if (!split) return 0;
    Require(!split->root.empty() && split->root.back() == L'\\');
    Require(split->root.size() <= path.size() + 1);
    for (const WideText& component : split->components)
        Require(!component.empty() && component.find(L'\\') == WideText::npos);
    const WideText joined = velmora::names::JoinComponents(*split, split->components.size());
    const std::optional<FullPath> again = velmora::names::SplitFullPath(joined);
    Require(again && again->root == split->root && again->components == split->components);
    return 0;
}
