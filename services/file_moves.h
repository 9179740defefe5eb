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

// How long a path that something holds is waited for: a virus scanner or
// the search indexer reading a file that was just written holds it for a
// few seconds, and a reinstall must not fail for that.
constexpr int kInUsePatienceMs = 8000;

// Waits between tries of something another program may hold for a while:
// 50 ms at first, doubling up to 1 s, until `patience_ms` have passed
// since the first try, or at once once the session is ending.
class BackOff {
  public:
    explicit BackOff(int patience_ms);
    // Sleeps before the next try; false, without sleeping, when the
    // patience is spent.
    bool Wait();

  private:
    unsigned long started_;
    int patience_ms_;
    int next_ms_ = 50;
};

// Renames `from` to `to` on the same volume; never copies data and never
// replaces anything at `to`. False when `to` exists, lies on another
// volume, or `from` (or something inside a folder `from`) is in use. A
// rename refused because something is in use is tried again with a
// BackOff for up to `patience_ms`.
bool MovePath(const Text& from, const Text& to, int patience_ms = 0);

// The names of a folder's entries, "." and ".." left out; empty when the
// folder cannot be listed.
std::vector<Text> FolderEntries(const Text& folder);

// The file at `path`, or up to `limit` files under the folder at `path`,
// that are open in a way that forbids renaming or deleting them.
std::vector<Text> FilesInUse(const Text& path, std::size_t limit);

// True when the file at `path`, or a file anywhere under the folder at
// `path` (links not followed), is open in a way that forbids renaming or
// deleting it, so that it cannot be moved away whole. A folder that cannot
// be listed counts as not in use.
bool PathInUse(const Text& path);

// PathInUse, asked again with a BackOff for up to `patience_ms` while it
// holds: true when something stayed in use all that time.
bool StaysInUse(const Text& path, int patience_ms);

// Makes the system folder current when the current folder is `folder` or
// lies under it: Windows renames and removes no folder that is a
// process's current folder or lies above one.
void MoveCurrentFolderOutOf(const Text& folder);

// Takes the read-only attribute off every file under `folder` (links not
// followed), so that a tree about to be deleted can be: an entry that
// failed while it was written keeps the attribute it was created with.
void ClearReadOnlyInTree(const Text& folder);

}  // namespace velmora
