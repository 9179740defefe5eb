// Registry services: one text names both the key and the value (split at
// its last "\", two-byte aware), under a root chosen by code: 1 classes
// root, 2 current config, 3 current user, 4 local machine, 5 users, any
// other code the current user.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <variant>

#include "services/byte_set.h"
#include "services/text.h"

namespace velmora {

enum RegistryRootCode : int {
    kClassesRoot = 1,
    kCurrentConfig = 2,
    kCurrentUser = 3,
    kLocalMachine = 4,
    kUsers = 5,
};

// What can be written: an integer (REG_DWORD), another number (REG_DWORD,
// rounded to the nearest 32-bit integer), a text (REG_SZ) or a byte-set
// (REG_BINARY). std::monostate stands for any other kind: nothing is
// written for it.
using RegistryValue = std::variant<std::monostate, int, double, Text, ByteSetView>;

// The text of a REG_SZ value, or of a REG_EXPAND_SZ value with its
// environment references expanded; `fallback` (or "") when the key or the
// value is missing, of another type or unreadable.
Text ReadRegistryText(int root, const Text& path,
                      const std::optional<Text>& fallback = std::nullopt);

// Opens the key for writing or creates it with its missing parents, then
// sets the value. True only when the value was set.
bool WriteRegistryValue(int root, const Text& path, const RegistryValue& value);

// Sets a REG_SZ value from wide text: a text people read (Apps & features
// shows it as stored), not one the client reads back through the ANSI
// functions. The value's name must be ASCII.
bool WriteRegistryWideText(int root, const Text& path, const std::wstring& text);

// Deletes the value named by `item`; when no value was deleted, deletes the
// key named by the whole `item` instead (with its values; a key that still
// has subkeys stays).
bool DeleteRegistryItem(int root, const Text& item);

// Test seam: every root code maps to `replacement` (a key the test owns)
// until it is called again with nullptr.
void OverrideRegistryRoot(HKEY replacement);

}  // namespace velmora
