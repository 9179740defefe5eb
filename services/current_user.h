// The account the process runs as, read from its token: the access lists,
// the owner check and the one-run-at-a-time claim all name it, and the
// programs refuse to work for an account that has no user's profile.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace velmora {

// The token's TOKEN_USER block; empty when it cannot be read. The SID it
// holds points into the block, so the block must outlive its use.
std::vector<BYTE> CurrentUserBlock();

// The SID inside a block from CurrentUserBlock (not empty).
PSID UserSidOf(std::vector<BYTE>& block);

// "S-1-5-21-..."; empty when it cannot be converted.
std::string SidText(PSID sid);

// Why no per-user installation can be made for an account. Everything the
// programs write is the user's own (the desktop, the Start menu,
// HKEY_CURRENT_USER): for a service account it would land in a profile no
// one signs in to, and without a loaded profile HKEY_CURRENT_USER is the
// default user's hive, shared by every account that has none.
enum class ProfileProblem {
    kNone,
    kServiceAccount,   // LocalSystem, LocalService or NetworkService
    kNoLoadedProfile,  // the account's hive is not under HKEY_USERS
};

struct AccountProfile {
    ProfileProblem problem = ProfileProblem::kNone;
    std::string sid;           // the account judged
    const char* account = "";  // "LocalSystem" ... for a service account
};

// Judges the process's account. When the token cannot be read it answers
// kNone: the programs then go on as they always did.
//
// Test seam: the environment variable VELMORA_TEST_ACCOUNT_SID names a
// second account (a SID as text) that is judged as well, so that a test
// under Wine, where every process runs as the same user, can show what
// the programs do for LocalSystem or an account without a profile. It can
// only add a refusal, never lift one: the process's own account is judged
// first.
AccountProfile CheckAccountProfile();

}  // namespace velmora
