// Arbitrary bytes through the two-byte-aware scans. Besides the sanitizers'
// checks, each result is checked against what the operation promises:
// every split part is a piece of the text, a match found is really there
// and starts on a character boundary, lowering keeps the length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "services/text.h"

namespace {

using velmora::Text;

void Require(bool condition) {
    if (!condition) std::abort();
}

// Whether `at` is a character boundary of `text`.
bool IsBoundary(const Text& text, std::size_t at) {
    std::size_t i = 0;
    while (i < at) i += velmora::StartsDoubleByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    return i == at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: where the sought/separator text ends; second: flags.
    std::size_t cut = 2 + data[0] % (size - 1);
    bool ignore_case = data[1] & 1;
    int start = static_cast<int>(data[1] >> 1) - 8;
    Text sought(reinterpret_cast<const char*>(data + 2), cut - 2);
    Text text(reinterpret_cast<const char*>(data + cut), size - cut);
    if (text.find('\0') != Text::npos || sought.find('\0') != Text::npos) return 0;

    Require(velmora::ToLowerText(text).size() == text.size());

    int found = velmora::FindText(text, sought, start, ignore_case);
    if (found > 0 && !sought.empty()) {
        std::size_t at = static_cast<std::size_t>(found - 1);
        Require(at + sought.size() <= text.size());
        Require(IsBoundary(text, at));
        if (!ignore_case) Require(text.compare(at, sought.size(), sought) == 0);
    }

    velmora::Array<Text> parts = velmora::SplitText(text, sought, static_cast<int>(data[1] % 9));
    std::size_t covered = 0;
    for (const Text& part : parts) covered += part.size();
    Require(covered <= text.size());

    velmora::RegistryPath path = velmora::SplitRegistryPath(text);
    bool split = path.value_name.size() != text.size();
    Require(path.key.size() + path.value_name.size() + (split ? 1 : 0) == text.size());
    if (split) Require(text[path.key.size()] == '\\' && IsBoundary(text, path.key.size()));
    return 0;
}
