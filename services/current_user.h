// The account the process runs as, read from its token: the access lists,
// the owner check and the one-run-at-a-time claim all name it.
#pragma once

#include <windows.h>

#include <vector>

namespace velmora {

// The token's TOKEN_USER block; empty when it cannot be read. The SID it
// holds points into the block, so the block must outlive its use.
std::vector<BYTE> CurrentUserBlock();

// The SID inside a block from CurrentUserBlock (not empty).
PSID UserSidOf(std::vector<BYTE>& block);

}  // namespace velmora
