#include "services/path_handles.h"

namespace velmora::paths {
namespace {

constexpr DWORD kShareAllButDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kAsItself = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

std::optional<std::uint32_t> TagOf(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return std::nullopt;
    return info.ReparseTag;
}

EntryKind KindOf(DWORD attributes, std::optional<std::uint32_t> tag) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && names::IsRedirectingReparsePoint(tag))
        return EntryKind::kLink;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kFolder : EntryKind::kFile;
}

// FileDispositionInfoEx and its flags, which the headers offer only to
// programs built for Windows 10 (these run on Windows 7 too, where the
// call is refused and the classic way is taken).
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
struct DispositionEx {
    DWORD flags;
};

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

}  // namespace

std::vector<WideText> ListFolder(const WideText& path) {
    std::vector<WideText> found;
    win32::UniqueFile folder(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, kAsItself, nullptr));
    if (!folder) return found;
    // DWORD-aligned, as the entries in it are. FileIdBothDirectoryInfo is
    // there from Vista on; FileFullDirectoryInfo only from Windows 8, and
    // on Windows 7 a listing through it finds nothing, so nothing would
    // ever be removed.
    std::vector<DWORD> buffer(16 * 1024);
    const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    while (GetFileInformationByHandleEx(folder.get(), FileIdBothDirectoryInfo, buffer.data(),
                                        bytes)) {
        const BYTE* at = reinterpret_cast<const BYTE*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            WideText name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
            if (name != L"." && name != L"..") found.push_back(std::move(name));
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    return found;
}

bool DeleteHeld(HANDLE handle) {
    // Where Windows offers it (10 1709 on), the name goes at once although
    // an indexer or Explorer still holds the file with delete sharing, and
    // its folder can go after it; the classic way keeps the name until the
    // last handle is closed, and the folder with it.
    DispositionEx posix{kDispositionDelete | kDispositionPosixSemantics};
    if (SetFileInformationByHandle(handle, kFileDispositionInfoEx, &posix, sizeof posix))
        return true;
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

bool DeleteEntry(const OpenEntry& entry) {
    if (!entry.handle || (entry.kind == EntryKind::kLink && !entry.holds_link_itself)) return false;
    return DeleteHeld(entry.handle.get());
}

win32::UniqueFile CreateAndWrite(const Text& path, std::initializer_list<ByteSetView> parts,
                                 DWORD share) {
    if (path.empty()) return {};
    const std::optional<WideText> wide = ToWide(path);
    if (!wide) return {};
    OpenEntry existing = OpenAsItself(*wide, kRemoveAccess);
    if (existing.kind == EntryKind::kFile || existing.kind == EntryKind::kLink) {
        DeleteEntry(existing);
        existing.handle.reset();
    }
    // CREATE_NEW: whatever still has the name makes the write fail instead
    // of being written through.
    win32::UniqueFile file(CreateFileW(wide->c_str(), GENERIC_WRITE, share, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    for (ByteSetView part : parts) {
        if (!WriteAll(file.get(), part)) return {};
    }
    return file;
}

bool IsMissingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME;
}

std::optional<WideText> ToWide(const Text& text) {
    if (text.empty()) return WideText();
    const int size = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    WideText wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], length);
    return wide;
}

std::optional<WideText> FullWidePath(const Text& path) {
    std::optional<WideText> wide = ToWide(path);
    if (!wide || wide->empty()) return std::nullopt;
    DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    while (needed > 0) {
        WideText full(needed, L'\0');
        const DWORD length = GetFullPathNameW(wide->c_str(), needed, &full[0], nullptr);
        if (length == 0) break;
        if (length < needed) {
            full.resize(length);
            return full;
        }
        needed = length;  // the current folder changed in between
    }
    return std::nullopt;
}

// By name only the attributes are read (a listing of the parent would
// need it opened, and it may be held for removal), so here any reparse
// point counts as a link.
EntryKind KindByName(const WideText& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return IsMissingError(GetLastError()) ? EntryKind::kMissing : EntryKind::kUnreachable;
    return KindOf(attributes, std::nullopt);
}

OpenEntry OpenAsItself(const WideText& path, DWORD access) {
    OpenEntry entry;
    // Wildcards would make the name query below match another entry.
    if (path.find_first_of(L"*?") != WideText::npos) {
        entry.kind = EntryKind::kUnreachable;
        return entry;
    }
    entry.handle.reset(CreateFileW(path.c_str(), access, kShareAllButDelete, nullptr, OPEN_EXISTING,
                                   kAsItself, nullptr));
    if (!entry.handle) {
        entry.kind = IsMissingError(GetLastError()) ? EntryKind::kMissing : EntryKind::kUnreachable;
        return entry;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry.handle.get(), &info)) {
        entry.kind = EntryKind::kUnreachable;
        return entry;
    }
    const bool reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entry.kind = KindOf(info.dwFileAttributes, reparse ? TagOf(entry.handle.get()) : std::nullopt);
    // A reparse point seen on the handle is judged by its tag. Otherwise
    // the name, pinned now and so still naming what the handle holds, is
    // asked as well.
    entry.holds_link_itself = reparse && entry.kind == EntryKind::kLink;
    if (reparse) return entry;
    const EntryKind by_name = KindByName(path);
    if (by_name == EntryKind::kLink || by_name == EntryKind::kUnreachable) entry.kind = by_name;
    return entry;
}

bool HeldChain::Hold(const names::FullPath& path, std::size_t count) {
    for (std::size_t level = 1; level <= count; ++level) {
        OpenEntry entry = OpenAsItself(names::JoinComponents(path, level), kPinAccess);
        if (entry.kind != EntryKind::kFolder && !(level == count && entry.kind == EntryKind::kFile))
            return false;
        handles_.push_back(std::move(entry.handle));
    }
    return true;
}

void HeldChain::Adopt(win32::UniqueFile handle) { handles_.push_back(std::move(handle)); }

}  // namespace velmora::paths
