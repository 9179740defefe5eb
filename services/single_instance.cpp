#include "services/single_instance.h"

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "services/current_user.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

// The claim spans every session of the user (the same user signed in twice
// on a Remote Desktop server must not run two installs, whose leftover
// clean-ups would delete each other's work); the owner record, used only
// to bring a window to the front, stays in the session, where a standard
// user may create it.
constexpr char kClaimPrefix[] = "Global\\VelmoraSetup.Run.";
constexpr char kSessionPrefix[] = "Local\\VelmoraSetup.Run.";
constexpr char kOwnerSuffix[] = ".Owner";

// The user's SID as text; an empty text when it cannot be read (the
// session's namespace then still separates sessions).
std::string UserSid() {
    std::vector<BYTE> user = CurrentUserBlock();
    return user.empty() ? std::string() : SidText(UserSidOf(user));
}

std::string ClaimName() { return kSessionPrefix + UserSid(); }

// Both kept open until the process ends: closing them would end the claim.
win32::UniqueHandle& ClaimMutex() {
    static win32::UniqueHandle mutex;
    return mutex;
}
win32::UniqueHandle& OwnerRecord() {
    static win32::UniqueHandle mapping;
    return mapping;
}

void PublishOwner() {
    std::string name = ClaimName() + kOwnerSuffix;
    OwnerRecord().reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                           sizeof(DWORD), name.c_str()));
    if (!OwnerRecord()) return;
    void* view = MapViewOfFile(OwnerRecord().get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD));
    if (!view) return;
    *static_cast<DWORD*>(view) = GetCurrentProcessId();
    UnmapViewOfFile(view);
}

DWORD PublishedOwner() {
    std::string name = ClaimName() + kOwnerSuffix;
    win32::UniqueHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str()));
    if (!mapping) return 0;
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(DWORD));
    if (!view) return 0;
    DWORD owner = *static_cast<const DWORD*>(view);
    UnmapViewOfFile(view);
    return owner;
}

struct WindowSearch {
    DWORD process;
    HWND enabled = nullptr;  // a message box of the owner takes the input
    HWND any = nullptr;
};

BOOL CALLBACK MatchOwnerWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window)) return TRUE;
    if (!search->any) search->any = window;
    if (!search->enabled && IsWindowEnabled(window)) search->enabled = window;
    return TRUE;
}

}  // namespace

bool ClaimSingleInstance() {
    const std::string sid = UserSid();
    ClaimMutex().reset(CreateMutexA(nullptr, FALSE, (kClaimPrefix + sid).c_str()));
    // Another account may have taken the global name first, to block this
    // user: the session's claim still keeps two runs of one session apart.
    if (!ClaimMutex() && GetLastError() == ERROR_ACCESS_DENIED)
        ClaimMutex().reset(CreateMutexA(nullptr, FALSE, (kSessionPrefix + sid).c_str()));
    if (!ClaimMutex()) return false;
    DWORD waited = WaitForSingleObject(ClaimMutex().get(), 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ClaimMutex().reset();
        return false;
    }
    PublishOwner();
    return true;
}

bool BringRunningInstanceToFront() {
    WindowSearch search{PublishedOwner()};
    if (search.process == 0) return false;
    EnumWindows(MatchOwnerWindow, reinterpret_cast<LPARAM>(&search));
    HWND target = search.enabled ? search.enabled : search.any;
    if (!target) return false;
    if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
    return SetForegroundWindow(target) != FALSE;
}

}  // namespace velmora
