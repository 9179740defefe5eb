#include "services/folder_size.h"

#include <windows.h>

#include "services/win32_handles.h"

namespace velmora {

std::uint64_t FolderTreeBytes(const Text& folder) {
    WIN32_FIND_DATAA entry;
    win32::UniqueFind search(FindFirstFileA((folder + "\\*").c_str(), &entry));
    if (!search) return 0;
    std::uint64_t total = 0;
    do {
        Text name = entry.cFileName;
        if (name == "." || name == "..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += FolderTreeBytes(folder + "\\" + name);
        else
            total += (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    } while (FindNextFileA(search.get(), &entry));
    return total;
}

}  // namespace velmora
