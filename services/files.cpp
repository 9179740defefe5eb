#include "services/files.h"

#include <windows.h>

#include <algorithm>

#include "services/win32_handles.h"

namespace velmora {
namespace {

constexpr char kBackslash = '\\';
constexpr char kAllEntries[] = "\\*.*";

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "X:" or "X:\".
bool IsDriveRoot(const Text& path) {
    if (path.size() < 2 || path.size() > 3) return false;
    if (!IsDriveLetter(path[0]) || path[1] != ':') return false;
    return path.size() == 2 || path[2] == kBackslash;
}

bool IsLink(DWORD attributes) { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }

void EmptyFolder(const Text& folder);

// A link is removed as itself: RemoveDirectoryA removes a folder link
// without touching its target, DeleteFileA a file link.
void RemoveEntry(const Text& path, DWORD attributes) {
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileA(path.c_str());
        return;
    }
    if (!IsLink(attributes)) EmptyFolder(path);
    RemoveDirectoryA(path.c_str());
}

// Results of the single steps are not examined: what cannot be removed
// stays, and the folders above it stay with it.
void EmptyFolder(const Text& folder) {
    WIN32_FIND_DATAA entry;
    win32::UniqueFind search(FindFirstFileA((folder + kAllEntries).c_str(), &entry));
    if (!search) return;
    do {
        if (entry.cFileName[0] == '.') continue;
        RemoveEntry(folder + kBackslash + entry.cFileName, entry.dwFileAttributes);
    } while (FindNextFileA(search.get(), &entry));
}

bool WriteAll(HANDLE file, ByteSetView part) {
    const std::uint8_t* next = part.data;
    std::uint32_t left = part.size;
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(file, next, left, &written, nullptr) || written == 0) return false;
        next += written;
        left -= written;
    }
    return true;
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
    DWORD attributes = GetFileAttributesA(folder.c_str());
    // The folder named may itself be a link: then only the link goes.
    if (attributes != INVALID_FILE_ATTRIBUTES && IsLink(attributes))
        return RemoveDirectoryA(folder.c_str()) != FALSE;
    EmptyFolder(folder);
    return RemoveDirectoryA(folder.c_str()) != FALSE;
}

bool WriteBytesToFile(const Text& path, std::initializer_list<ByteSetView> parts) {
    if (path.empty()) return false;
    win32::UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    for (ByteSetView part : parts) {
        if (!WriteAll(file.get(), part)) return false;
    }
    // Data the system could not write back shows up only at the close.
    return CloseHandle(file.release()) != FALSE;
}

bool WriteIniValue(const Text& file, const Text& section, const std::optional<Text>& key,
                   const std::optional<Text>& value) {
    return WritePrivateProfileStringA(section.c_str(), OrNull(key), OrNull(value), file.c_str()) !=
           FALSE;
}

}  // namespace velmora
