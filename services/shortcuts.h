// Shortcut files: desktop shortcuts through the Windows Script Host shell
// object, Start-menu links through the shell's link object.
#pragma once

#include <optional>

#include "services/text.h"

namespace velmora {

// Creates a shortcut named `name` in the desktop folder (a folder part and
// an extension of `name` are dropped, ".lnk" is added unless the name
// holds it in any case); on return `name` holds the shortcut's full path.
// An existing file at that path is deleted first. The working folder is
// the target's folder with its "\"; without `icon_location` the icon is
// the target's first (",0"), or "SHELL32.dll,4" for a target without
// extension. False when the target has no "\", the shell object or the
// shortcut object cannot be made, or the target cannot be set.
bool CreateDesktopShortcut(Text& name, const Text& target,
                           const std::optional<Text>& arguments = std::nullopt,
                           const std::optional<Text>& icon_location = std::nullopt,
                           std::optional<int> window_style = std::nullopt,
                           const std::optional<Text>& description = std::nullopt,
                           const std::optional<Text>& hotkey = std::nullopt);

// As CreateDesktopShortcut, with the shortcut made in `folder` (a folder
// path ending in "\") in place of the desktop folder: for a caller that
// makes it ahead somewhere of its own and puts it in place later with
// PlaceShortcutFile. The file is the one the desktop would receive.
bool CreateDesktopShortcutIn(const Text& folder, Text& name, const Text& target,
                             const std::optional<Text>& arguments = std::nullopt,
                             const std::optional<Text>& icon_location = std::nullopt,
                             std::optional<int> window_style = std::nullopt,
                             const std::optional<Text>& description = std::nullopt,
                             const std::optional<Text>& hotkey = std::nullopt);

// Writes the link file `file` (".lnk" appended when it holds no "." at
// all; a name too long for that is refused) to start `target`, shown
// normally, with `description` when given. This form never sets arguments
// or a working folder, even when given arguments.
bool CreateShellLink(const Text& file, const Text& target,
                     const std::optional<Text>& description = std::nullopt,
                     const std::optional<Text>& arguments = std::nullopt);

// The five-argument form: arguments and working folder are set as well,
// each when given.
bool CreateShellLink(const Text& file, const Text& target, const std::optional<Text>& description,
                     const std::optional<Text>& arguments,
                     const std::optional<Text>& working_folder);

// Puts a copy of the shortcut file `made` (a link file made ahead, at
// most kLargestShortcutFile bytes) at `place`, byte for byte, as a new
// file that takes the access list of its folder. What had that name
// before is removed as itself first (a link is never written through).
// `made` stays. False when `made` cannot be read whole or `place` cannot
// be written.
constexpr unsigned long kLargestShortcutFile = 64 * 1024;
bool PlaceShortcutFile(const Text& made, const Text& place);

}  // namespace velmora
