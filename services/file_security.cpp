#include "services/file_security.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "services/current_user.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

using names::WideText;
using paths::EntryKind;

struct LocalMemoryTraits {
    static HLOCAL Invalid() { return nullptr; }
    static void Close(HLOCAL memory) { LocalFree(memory); }
};
using UniqueLocal = win32::UniqueResource<HLOCAL, LocalMemoryTraits>;

// Full control for the user, SYSTEM and Administrators, inherited by
// everything made inside; "P" keeps the parent's entries (a drive root
// lets every user create and change) out.
std::optional<WideText> PrivateAccessList() {
    std::vector<BYTE> user = CurrentUserBlock();
    if (user.empty()) return std::nullopt;
    LPWSTR sid = nullptr;
    if (!ConvertSidToStringSidW(UserSidOf(user), &sid)) return std::nullopt;
    UniqueLocal owned_sid(sid);
    return L"D:P(A;OICI;FA;;;" + WideText(sid) + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

bool IsTrustedOwner(PSID owner) {
    if (owner == nullptr || !IsValidSid(owner)) return false;
    if (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
        IsWellKnownSid(owner, WinLocalSystemSid))
        return true;
    std::vector<BYTE> user = CurrentUserBlock();
    return !user.empty() && EqualSid(owner, UserSidOf(user));
}

// FAT and exFAT keep no owners and no access lists: every user may write
// everywhere on them, and they have no links either.
bool KeepsOwners(HANDLE handle) {
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return true;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

bool HasLinkBeneath(const WideText& folder) {
    WIN32_FIND_DATAW entry;
    win32::UniqueFind search(FindFirstFileW(names::ChildPath(folder, L"*").c_str(), &entry));
    // A folder that cannot be listed cannot be vouched for.
    if (!search) return !paths::IsMissingError(GetLastError());
    do {
        const WideText name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const bool reparse = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (reparse && names::IsRedirectingReparsePoint(entry.dwReserved0)) return true;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            HasLinkBeneath(names::ChildPath(folder, name)))
            return true;
    } while (FindNextFileW(search.get(), &entry));
    return GetLastError() != ERROR_NO_MORE_FILES;  // the listing broke off
}

}  // namespace

bool CreatePrivateFolder(const Text& path) {
    const std::optional<WideText> wide = paths::ToWide(path);
    const std::optional<WideText> access_list = PrivateAccessList();
    if (!wide || wide->empty() || !access_list) return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(access_list->c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    UniqueLocal owned_descriptor(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    return CreateDirectoryW(wide->c_str(), &attributes) != FALSE;
}

bool IsOwnedByTrustedAccount(const Text& path) {
    const std::optional<WideText> full = paths::FullWidePath(path);
    if (!full) return false;
    paths::OpenEntry entry = paths::OpenAsItself(*full, READ_CONTROL | FILE_READ_ATTRIBUTES);
    if (entry.kind != EntryKind::kFolder && entry.kind != EntryKind::kFile) return false;
    if (!KeepsOwners(entry.handle.get())) return true;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(entry.handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    UniqueLocal owned_descriptor(descriptor);
    return IsTrustedOwner(owner);
}

bool PathIsFreeOfLinks(const Text& path) {
    const std::optional<WideText> full = paths::FullWidePath(path);
    if (!full) return false;
    const std::optional<names::FullPath> parts = names::SplitFullPath(*full);
    if (!parts) return false;
    for (std::size_t level = 1; level <= parts->components.size(); ++level) {
        const WideText component = names::JoinComponents(*parts, level);
        paths::OpenEntry entry = paths::OpenAsItself(component, FILE_READ_ATTRIBUTES);
        if (entry.kind == EntryKind::kMissing) {
            // Nothing below a missing name exists yet; but a dangling link
            // opens as missing and still shows by its name.
            return paths::KindByName(component) == EntryKind::kMissing;
        }
        if (entry.kind != EntryKind::kFolder && entry.kind != EntryKind::kFile) return false;
    }
    return true;
}

bool TreeIsFreeOfLinks(const Text& path) {
    if (!PathIsFreeOfLinks(path)) return false;
    const std::optional<WideText> full = paths::FullWidePath(path);
    if (!full) return false;
    if (paths::KindByName(*full) != EntryKind::kFolder) return true;
    return !HasLinkBeneath(*full);
}

bool HeldPath::Hold(const Text& path) {
    chain_.Release();
    const std::optional<WideText> full = paths::FullWidePath(path);
    if (!full) return false;
    const std::optional<names::FullPath> parts = names::SplitFullPath(*full);
    if (!parts || parts->components.empty()) return false;
    if (!chain_.Hold(*parts, parts->components.size())) {
        chain_.Release();
        return false;
    }
    return true;
}

bool HeldPath::WriteAndHold(const Text& path, std::initializer_list<ByteSetView> parts) {
    chain_.Release();
    const std::optional<WideText> full = paths::FullWidePath(path);
    if (!full) return false;
    const std::optional<names::FullPath> split = names::SplitFullPath(*full);
    if (!split || split->components.empty()) return false;
    if (!chain_.Hold(*split, split->components.size() - 1)) {
        chain_.Release();
        return false;
    }
    // The folders are held, so the name reaches the same file for both
    // opens; the second is checked against the first all the same.
    win32::UniqueFile written = paths::CreateAndWrite(path, parts, FILE_SHARE_READ);
    paths::OpenEntry kept =
        written ? paths::OpenAsItself(*full, paths::kPinAccess) : paths::OpenEntry{};
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    const bool same = kept.kind == EntryKind::kFile &&
                      GetFileInformationByHandle(written.get(), &first) &&
                      GetFileInformationByHandle(kept.handle.get(), &second) &&
                      first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                      first.nFileIndexHigh == second.nFileIndexHigh &&
                      first.nFileIndexLow == second.nFileIndexLow;
    // Data the system could not write back shows up only at the close.
    if (!same || !CloseHandle(written.release())) {
        chain_.Release();
        return false;
    }
    chain_.Adopt(std::move(kept.handle));
    return true;
}

}  // namespace velmora
