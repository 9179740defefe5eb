#include "services/current_user.h"

#include "services/win32_handles.h"

namespace velmora {

std::vector<BYTE> CurrentUserBlock() {
    win32::UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetTokenInformation(token.get(), TokenUser, block.data(), size, &size)) return {};
    return block;
}

PSID UserSidOf(std::vector<BYTE>& block) {
    return reinterpret_cast<TOKEN_USER*>(block.data())->User.Sid;
}

}  // namespace velmora
