// The size of an installed tree, as Apps & features shows it.
#pragma once

#include <cstdint>

#include "services/text.h"

namespace velmora {

// The bytes of every file under `folder`, its subfolders included. A
// junction or symbolic link is not followed: what lies behind it is not
// part of the tree. 0 for a missing folder.
std::uint64_t FolderTreeBytes(const Text& folder);

}  // namespace velmora
