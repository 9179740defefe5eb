// Renames within one volume and what a switch by renames needs to know of
// a tree before it starts: what lies at a path, the entries of a folder,
// and whether some file of a tree is held open by another program.
#pragma once

#include <vector>

#include "services/text.h"

namespace velmora {

enum class PathKind { kMissing, kFile, kFolder, kLink };

// What lies at `path`; a junction or symbolic link (to a file or a
// folder) is kLink and is never looked through.
PathKind KindOfPath(const Text& path);

// Renames `from` to `to` on the same volume; never copies data and never
// replaces anything at `to`. False when `to` exists, lies on another
// volume, or `from` (or something inside a folder `from`) is in use. A
// rename refused because something is in use is tried again, about every
// 100 ms, for up to `patience_ms` (a virus scanner looking at a new file
// holds it only for a moment).
bool MovePath(const Text& from, const Text& to, int patience_ms = 0);

// The names of a folder's entries, "." and ".." left out; empty when the
// folder cannot be listed.
std::vector<Text> FolderEntries(const Text& folder);

// True when a file under `folder` (links not followed) is open in a way
// that forbids renaming or deleting it, so that the tree cannot be moved
// away whole. A folder that cannot be listed counts as not in use.
bool TreeHasFileInUse(const Text& folder);

// Takes the read-only attribute off every file under `folder` (links not
// followed), so that a tree about to be deleted can be: an entry that
// failed while it was written keeps the attribute it was created with.
void ClearReadOnlyInTree(const Text& folder);

}  // namespace velmora
