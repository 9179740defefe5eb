#include "services/files.h"

#include <windows.h>

#include <algorithm>

#include "services/path_handles.h"
#include "services/win32_handles.h"

namespace velmora {
namespace {

constexpr char kBackslash = '\\';

using names::WideText;
using paths::EntryKind;

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "X:" or "X:\".
bool IsDriveRoot(const Text& path) {
    if (path.size() < 2 || path.size() > 3) return false;
    if (!IsDriveLetter(path[0]) || path[1] != ':') return false;
    return path.size() == 2 || path[2] == kBackslash;
}

void EmptyHeldFolder(const WideText& folder);

// The entry is opened as itself and examined on that handle before
// anything is done to it; it stays open, so it cannot be swapped for a
// link while a folder's contents are removed. Results of single steps are
// not examined: what cannot be removed stays, with the folders above it.
void RemoveEntry(const WideText& path) {
    paths::OpenEntry entry = paths::OpenAsItself(path, paths::kRemoveAccess);
    switch (entry.kind) {
        case EntryKind::kFolder:
            EmptyHeldFolder(path);
            paths::DeleteEntry(entry);
            break;
        case EntryKind::kFile:
        case EntryKind::kLink:
            paths::DeleteEntry(entry);
            break;
        case EntryKind::kMissing:
        case EntryKind::kUnreachable:
            break;
    }
}

// The contents of a held folder, listed through a second handle to it by
// exact wide names: an ANSI listing gives best-fit look-alikes, and a
// look-alike may be another entry of the folder. Every entry goes, names
// beginning with a full stop too: a client's ".lock" or ".cache" left in
// place would keep its folders, and a tree that never goes blocks every
// later update.
void EmptyHeldFolder(const WideText& folder) {
    for (const WideText& name : paths::ListFolder(folder))
        RemoveEntry(names::ChildPath(folder, name));
}

const char* OrNull(const std::optional<Text>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

bool MakeFolder(const Text& path) { return CreateDirectoryA(path.c_str(), nullptr) != FALSE; }

bool RemoveFile(const Text& path) { return DeleteFileA(path.c_str()) != FALSE; }

bool PathExists(const Text& path) {
    WIN32_FIND_DATAA found;
    win32::UniqueFind search(FindFirstFileA(path.c_str(), &found));
    return search.valid();
}

bool RemoveFolderTree(const Text& path) {
    Text folder = path.substr(std::min(path.find_first_not_of(' '), path.size()));
    if (folder.empty() || IsDriveRoot(folder)) return false;
    const std::optional<WideText> full = paths::FullWidePath(folder);
    if (!full) return false;
    // "X:\a\.." is the drive root as well.
    const std::optional<names::FullPath> parts = names::SplitFullPath(*full);
    if (!parts || parts->components.empty()) return false;
    // Nothing is removed through a link above the folder named; the levels
    // above stay held, so none of them can become one meanwhile.
    paths::HeldChain above;
    if (!above.Hold(*parts, parts->components.size() - 1)) return false;
    const WideText top = names::JoinComponents(*parts, parts->components.size());
    paths::OpenEntry entry = paths::OpenAsItself(top, paths::kRemoveAccess);
    if (entry.kind == EntryKind::kLink) return paths::DeleteEntry(entry);  // unlinked only
    if (entry.kind != EntryKind::kFolder) return false;
    EmptyHeldFolder(top);
    if (!paths::DeleteEntry(entry)) return false;
    entry.handle.reset();
    return paths::KindByName(top) == EntryKind::kMissing;
}

bool WriteBytesToFile(const Text& path, std::initializer_list<ByteSetView> parts) {
    win32::UniqueFile written = paths::CreateAndWrite(path, parts, 0);
    // Data the system could not write back shows up only at the close.
    return written && CloseHandle(written.release()) != FALSE;
}

bool WriteIniValue(const Text& file, const Text& section, const std::optional<Text>& key,
                   const std::optional<Text>& value) {
    return WritePrivateProfileStringA(section.c_str(), OrNull(key), OrNull(value), file.c_str()) !=
           FALSE;
}

}  // namespace velmora
