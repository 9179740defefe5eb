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
// "X:\", after leading spaces). Entries whose names begin with "." are
// left, and so are files that cannot be deleted, with their folders. A
// junction or symbolic link is never followed: the link itself is removed
// where it can be, and nothing behind it is touched. The result is whether
// the folder itself was removed.
bool RemoveFolderTree(const Text& path);

// Creates or truncates the file for exclusive writing and writes the bytes
// of each part in order. False for "" or when the file cannot be created
// or a write falls short (the partly written file stays).
bool WriteBytesToFile(const Text& path, std::initializer_list<ByteSetView> parts);

// WritePrivateProfileStringA: an omitted key deletes the section, an
// omitted value the key.
bool WriteIniValue(const Text& file, const Text& section, const std::optional<Text>& key,
                   const std::optional<Text>& value);

}  // namespace velmora
