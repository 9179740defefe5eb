#include "services/current_user.h"

#include <sddl.h>

#include "services/win32_handles.h"

namespace velmora {
namespace {

constexpr char kSeenAccountVariable[] = "VELMORA_TEST_ACCOUNT_SID";

struct ServiceAccount {
    WELL_KNOWN_SID_TYPE type;
    const char* name;
};
constexpr ServiceAccount kServiceAccounts[] = {
    {WinLocalSystemSid, "LocalSystem"},
    {WinLocalServiceSid, "LocalService"},
    {WinNetworkServiceSid, "NetworkService"},
};

// A loaded profile's hive is HKEY_USERS\<SID>. Only a hive that is surely
// absent counts: a look that is refused proves nothing.
bool HiveAbsent(const std::string& sid) {
    win32::UniqueKey key;
    return RegOpenKeyExA(HKEY_USERS, sid.c_str(), 0, KEY_QUERY_VALUE, key.put()) ==
           ERROR_FILE_NOT_FOUND;
}

AccountProfile Judge(PSID sid) {
    AccountProfile result;
    result.sid = SidText(sid);
    for (const ServiceAccount& service : kServiceAccounts) {
        if (!IsWellKnownSid(sid, service.type)) continue;
        result.problem = ProfileProblem::kServiceAccount;
        result.account = service.name;
        return result;
    }
    if (!result.sid.empty() && HiveAbsent(result.sid)) result.problem = ProfileProblem::kNoLoadedProfile;
    return result;
}

// The account the test seam names, judged; kNone without one.
AccountProfile JudgeSeenAccount() {
    char text[184];  // the longest SID as text is 184 characters with its NUL
    DWORD length = GetEnvironmentVariableA(kSeenAccountVariable, text, sizeof text);
    PSID sid = nullptr;
    if (length == 0 || length >= sizeof text || !ConvertStringSidToSidA(text, &sid)) return {};
    AccountProfile result = Judge(sid);
    LocalFree(sid);
    return result;
}

}  // namespace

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

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return {};
    std::string result = text;
    LocalFree(text);
    return result;
}

AccountProfile CheckAccountProfile() {
    std::vector<BYTE> user = CurrentUserBlock();
    if (!user.empty()) {
        AccountProfile own = Judge(UserSidOf(user));
        if (own.problem != ProfileProblem::kNone) return own;
    }
    return JudgeSeenAccount();
}

}  // namespace velmora
