#include "services/file_moves.h"

#include <windows.h>

#include "services/session.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

constexpr char kAllEntries[] = "\\*";

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opening for deletion is refused with a sharing violation exactly when
// another handle denies it, which is what a later rename would meet.
bool FileInUse(const Text& path) {
    win32::UniqueFile file(
        CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !file && GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

PathKind KindOfPath(const Text& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
}

BackOff::BackOff(int patience_ms) : started_(GetTickCount()), patience_ms_(patience_ms) {}

bool BackOff::Wait() {
    // The end of the session waits only a few seconds for the run's step:
    // a switch must give up, and be undone, well before that.
    if (SessionEnding()) return false;
    const unsigned long waited = GetTickCount() - started_;
    if (waited >= static_cast<unsigned long>(patience_ms_)) return false;
    const unsigned long left = static_cast<unsigned long>(patience_ms_) - waited;
    Sleep(static_cast<DWORD>(left < static_cast<unsigned long>(next_ms_) ? left : next_ms_));
    next_ms_ = next_ms_ >= 500 ? 1000 : next_ms_ * 2;
    return true;
}

bool MovePath(const Text& from, const Text& to, int patience_ms) {
    BackOff back_off(patience_ms);
    for (;;) {
        // No MOVEFILE_COPY_ALLOWED: a move that would copy data fails instead.
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        const bool in_use = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                            error == ERROR_LOCK_VIOLATION;
        if (!in_use || !back_off.Wait()) {
            SetLastError(error);
            return false;
        }
    }
}

bool PathInUse(const Text& path) { return !FilesInUse(path, 1).empty(); }

bool StaysInUse(const Text& path, int patience_ms) {
    BackOff back_off(patience_ms);
    while (PathInUse(path)) {
        if (!back_off.Wait()) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return true;
        }
    }
    return false;
}

std::vector<Text> FolderEntries(const Text& folder) {
    std::vector<Text> names;
    WIN32_FIND_DATAA entry;
    win32::UniqueFind search(FindFirstFileA((folder + kAllEntries).c_str(), &entry));
    if (!search) return names;
    do {
        if (!IsDotEntry(entry.cFileName)) names.emplace_back(entry.cFileName);
    } while (FindNextFileA(search.get(), &entry));
    return names;
}

// Adds the files in use under `folder` to `found` until it holds `limit`.
static void CollectFilesInUse(const Text& folder, std::size_t limit, std::vector<Text>& found) {
    WIN32_FIND_DATAA entry;
    win32::UniqueFind search(FindFirstFileA((folder + kAllEntries).c_str(), &entry));
    if (!search) return;
    do {
        if (IsDotEntry(entry.cFileName)) continue;
        const Text path = folder + "\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectFilesInUse(path, limit, found);
        else if (FileInUse(path))
            found.push_back(path);
    } while (found.size() < limit && FindNextFileA(search.get(), &entry));
}

std::vector<Text> FilesInUse(const Text& path, std::size_t limit) {
    std::vector<Text> found;
    if (limit == 0) return found;
    if (KindOfPath(path) == PathKind::kFolder)
        CollectFilesInUse(path, limit, found);
    else if (FileInUse(path))
        found.push_back(path);
    return found;
}

void MoveCurrentFolderOutOf(const Text& folder) {
    char current[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof current, current);
    if (length == 0 || length >= sizeof current) return;
    Text now(current, length);
    if (!now.empty() && now.back() == '\\') now.pop_back();
    const Text inside = ToLowerText(folder) + "\\";
    const Text lowered = ToLowerText(now) + "\\";
    if (lowered.compare(0, inside.size(), inside) != 0) return;
    char system[MAX_PATH + 1];
    const UINT system_length = GetSystemDirectoryA(system, sizeof system);
    if (system_length > 0 && system_length < sizeof system) SetCurrentDirectoryA(system);
}

void ClearReadOnlyInTree(const Text& folder) {
    WIN32_FIND_DATAA entry;
    win32::UniqueFind search(FindFirstFileA((folder + kAllEntries).c_str(), &entry));
    if (!search) return;
    do {
        if (IsDotEntry(entry.cFileName)) continue;
        const DWORD attributes = entry.dwFileAttributes;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        const Text path = folder + "\\" + entry.cFileName;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            ClearReadOnlyInTree(path);
        else if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    } while (FindNextFileA(search.get(), &entry));
}

}  // namespace velmora
