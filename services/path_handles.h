// Files and folders reached by their exact wide names and examined on a
// handle that names the entry itself, never what a link points to. The
// building blocks of the folder removal and of the checks that keep the
// installer's writes inside a tree the user owns.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "services/byte_set.h"
#include "services/exact_names.h"
#include "services/text.h"
#include "services/win32_handles.h"

namespace velmora::paths {

using names::WideText;

// The exact wide form of an ANSI path; nothing for a text the code page
// cannot decode.
std::optional<WideText> ToWide(const Text& text);

// The full path the system would open for `path` (GetFullPathNameW), so
// that what is checked and what is used are one path.
std::optional<WideText> FullWidePath(const Text& path);

enum class EntryKind { kMissing, kFolder, kFile, kLink, kUnreachable };

// One entry opened as itself (FILE_FLAG_OPEN_REPARSE_POINT), without
// FILE_SHARE_DELETE: while it is held it can be neither renamed nor
// deleted by anyone else, so a name checked once keeps naming it.
struct OpenEntry {
    win32::UniqueFile handle;
    EntryKind kind = EntryKind::kMissing;
    // The handle holds the reparse point itself. A link seen only by its
    // name (Wine opens the target even when asked for the link) may not be
    // deleted through the handle: that would delete the target.
    bool holds_link_itself = false;
};

// Access that pins: an open asking only for attributes takes no part in
// sharing checks on Windows and would not keep the entry in place.
constexpr DWORD kPinAccess = FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kRemoveAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Opens `path` as itself with `access` and tells what it is, on the handle
// and, once it is held, by its name as well (Wine shows a symbolic link as
// a reparse point only to a query by name).
OpenEntry OpenAsItself(const WideText& path, DWORD access);

// What is at `path` now, by name only (any reparse point counts as a link).
EntryKind KindByName(const WideText& path);

// Every component of a full path, held open from the top down. Holding
// fails at the first component that is missing, cannot be opened or is a
// link; what was held so far stays held until Release or destruction.
class HeldChain {
public:
    // Holds the first `count` components of `path`.
    bool Hold(const names::FullPath& path, std::size_t count);
    void Adopt(win32::UniqueFile handle);
    void Release() { handles_.clear(); }
    bool empty() const { return handles_.empty(); }

private:
    std::vector<win32::UniqueFile> handles_;
};

// The names in the folder at `path` (without "." and ".."), read through a
// handle of its own that shares deletion, so the folder may be held for
// removal meanwhile. Empty when it cannot be listed.
std::vector<WideText> ListFolder(const WideText& path);

// Marks the held entry for deletion; it goes when its handle is closed.
// Opened as itself, a link goes as a link and its target stays.
bool DeleteHeld(HANDLE handle);

// DeleteHeld for an entry of any kind: a link is deleted only where the
// handle holds the link itself, and otherwise stays.
bool DeleteEntry(const OpenEntry& entry);

// Creates `path` anew and writes the parts in order; the open handle, or
// an invalid one when the file could not be created or a write fell short
// (the partly written file stays). Whatever had the name before is removed
// as itself first (a file, or a link to a file or folder), so a new file is
// never written through a link nor into a file that has another name
// elsewhere; a folder or a file in use keeps the name and the write fails.
// Others may share the file as `share` allows while it is being written.
win32::UniqueFile CreateAndWrite(const Text& path, std::initializer_list<ByteSetView> parts,
                                 DWORD share);

// The error a missing component gives.
bool IsMissingError(DWORD error);

}  // namespace velmora::paths
