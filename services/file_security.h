// Writing only into a tree the user owns. Drive roots let any signed-in
// user create folders, so the install root may have been prepared by
// someone else, with a link inside pointing into the installing user's
// profile. These services create folders that only the user (with SYSTEM
// and Administrators) may write to, tell who owns an existing one, find
// links on a path, and keep checked folders and files open so that they
// cannot be swapped between the check and the use.
#pragma once

#include <initializer_list>

#include "services/byte_set.h"
#include "services/path_handles.h"
#include "services/text.h"

namespace velmora {

// One level, as MakeFolder, with an access list of its own (not inherited
// from the parent) that gives full control to the current user, SYSTEM
// and Administrators only; files and folders made in it inherit it.
bool CreatePrivateFolder(const Text& path);

// True when the owner of the existing entry at `path`, read on a handle to
// the entry itself, is the current user, the Administrators group or
// SYSTEM (the last two own what an elevated install made). False for any
// other owner, a link, or an entry that cannot be examined. True on a
// volume that keeps no owners (FAT, exFAT), where no account owns anything.
bool IsOwnedByTrustedAccount(const Text& path);

// True when no component of `path` (below the drive or share) is a
// junction, symbolic link or other redirecting reparse point. Components
// that do not exist yet are free; one that cannot be examined is not.
bool PathIsFreeOfLinks(const Text& path);

// PathIsFreeOfLinks, and when `path` is an existing folder, nothing
// anywhere beneath it is a link either.
bool TreeIsFreeOfLinks(const Text& path);

// Every component of a path held open (each checked: a real folder, or a
// file at the end), so that none of them can be renamed, deleted or
// swapped for a link while held. Files and folders made by name inside a
// held folder are made in that very folder.
class HeldPath {
public:
    // Holds every component of the existing `path`; false (and nothing
    // held) when one is missing, cannot be opened or is a link.
    bool Hold(const Text& path);
    void Release() { chain_.Release(); }
    bool held() const { return !chain_.empty(); }

    // Creates `path` anew inside its held folder chain (as WriteBytesToFile
    // writes it) and keeps the written file held for reading: whoever opens
    // it by name afterwards for shared reading reads exactly these bytes.
    // False, with nothing held, when the folders above are not all real
    // folders, the file cannot be created, or a write falls short.
    bool WriteAndHold(const Text& path, std::initializer_list<ByteSetView> parts);

private:
    paths::HeldChain chain_;
};

}  // namespace velmora
