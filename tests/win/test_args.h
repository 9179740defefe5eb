#pragma once

#include <string>
#include <vector>

namespace velmora::test {
// Command-line arguments left after GoogleTest took its own.
std::vector<std::string>& Args();
}  // namespace velmora::test
