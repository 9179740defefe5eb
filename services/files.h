// File and profile services: thin adapters over the Win32 file functions,
// each reporting failure only through its result.
#pragma once

#include <initializer_list>
#include <optional>

#include "services/byte_set.h"
#include "services/text.h"

namespace velmora {

// One level: false when the folder exists already or its parent is missing.
bool MakeFolder(const Text& path);

// False when the file is missing, read-only or in use.
bool RemoveFile(const Text& path);

// True when anything matches `path` (wildcards in the last component
// match); a path ending in "\" matches nothing.
bool PathExists(const Text& path);

// Empties the folder and removes it. Refuses "" and a drive root ("X:" or
// "X:\", after leading spaces, or any spelling the system takes for one,
// such as "X:\a\.."). Every entry goes, whatever its name; files that
// cannot be deleted stay, with their folders. Works on the exact
// wide names of the entries. A junction or symbolic link is never
// followed: each entry is opened as itself and checked on that handle, and
// a folder stays open, so it cannot be swapped for a link, while its
// contents are removed; a link is removed as a link where the system
// allows it, and nothing behind it is touched. When the folder named is a
// link, it is unlinked only; when a link is anywhere above it, nothing is
// removed. The result is whether the folder itself was removed.
bool RemoveFolderTree(const Text& path);

// Replaces the file with one holding exactly the bytes of each part, in
// order, held for exclusive writing meanwhile. What had the name before is
// removed as itself first (a file, or a link, never what a link points
// to), so nothing is written through a link or into a file that has
// another name elsewhere. False for "" or when the file cannot be created
// (a folder or a file in use keeps the name) or a write falls short (the
// partly written file stays).
bool WriteBytesToFile(const Text& path, std::initializer_list<ByteSetView> parts);

// WritePrivateProfileStringA: an omitted key deletes the section, an
// omitted value the key.
bool WriteIniValue(const Text& file, const Text& section, const std::optional<Text>& key,
                   const std::optional<Text>& value);

}  // namespace velmora
