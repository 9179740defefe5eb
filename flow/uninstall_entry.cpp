#include "flow/uninstall_entry.h"

#include <array>
#include <cstdint>
#include <cstdlib>

#include "flow/install_layout.h"
#include "release_version.h"
#include "services/folder_size.h"
#include "services/product_text.h"
#include "services/registry.h"

namespace velmora::flow {
namespace {

constexpr char kDisplayName[] = "Velmora商城";
// The build's version: tools that detect upgrades compare it.
constexpr char kDisplayVersion[] = VELMORA_VERSION_TEXT;
constexpr char kPublisher[] = "Velmora商城";
constexpr char kQuietSwitch[] = " /S";
// Any value name: only to tell whether the key exists.
constexpr char kProbeValue[] = "DisplayName";

Text ValuePath(const char* name) { return Text(kUninstallEntryKey) + "\\" + name; }

// Apps & features shows EstimatedSize in KB; a started KB counts whole.
int SizeInKilobytes(std::uint64_t bytes) {
    std::uint64_t kilobytes = (bytes + 1023) / 1024;
    return kilobytes > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(kilobytes);
}

// "1.0.3" reads as 1, 0, 3, 0; anything that is not a number counts 0.
std::array<unsigned long, 4> VersionFields(const Text& version) {
    std::array<unsigned long, 4> fields{};
    const char* cursor = version.c_str();
    for (unsigned long& field : fields) {
        char* end = nullptr;
        field = std::strtoul(cursor, &end, 10);
        if (*end != '.') break;
        cursor = end + 1;
    }
    return fields;
}

}  // namespace

bool WriteUninstallEntry(const Text& drive_letter) {
    const Text root = drive_letter + kInstallRoot;
    const Text uninstaller = drive_letter + kUninstallerFile;
    const Text quoted_uninstaller = "\"" + uninstaller + "\"";
    struct NamedValue {
        const char* name;
        RegistryValue value;
    };
    // The names people read in Apps & features are stored wide, converted
    // from code page 936, so they read right on any system; the paths stay
    // ANSI, as the names on disk are.
    const struct {
        const char* name;
        const char* text;
    } shown[] = {{"DisplayName", kDisplayName}, {"Publisher", kPublisher}};
    bool written = true;
    for (const auto& value : shown) {
        written = written && WriteRegistryWideText(kCurrentUser, ValuePath(value.name),
                                                   ProductTextToWide(value.text));
    }
    const NamedValue values[] = {
        {"DisplayVersion", Text(kDisplayVersion)},
        {"DisplayIcon", uninstaller + ",0"},  // it carries the application icon
        {"InstallLocation", root + "\\"},
        {"UninstallString", quoted_uninstaller},
        {"QuietUninstallString", quoted_uninstaller + kQuietSwitch},
        {"NoModify", 1},
        {"NoRepair", 1},
        {"EstimatedSize", SizeInKilobytes(FolderTreeBytes(root))},
    };
    for (const NamedValue& value : values) {
        written = written && WriteRegistryValue(kCurrentUser, ValuePath(value.name), value.value);
    }
    if (!written) DeleteUninstallEntry();
    return written;
}

bool DeleteUninstallEntry() {
    DeleteRegistryItem(kCurrentUser, kUninstallEntryKey);
    return !UninstallEntryExists();
}

bool UninstallEntryExists() {
    // A key without values reads like a missing one; the entry always has
    // its display name, and a key without it lists nothing anyway.
    return ReadRegistryText(kCurrentUser, ValuePath(kProbeValue), Text("\x01")) != "\x01";
}

Text InstalledVersion() { return ReadRegistryText(kCurrentUser, ValuePath("DisplayVersion"), Text()); }

const char* VersionChange(const Text& installed) {
    const auto before = VersionFields(installed), now = VersionFields(Text(kDisplayVersion));
    if (now > before) return "upgrade";
    return now < before ? "downgrade" : "reinstall";
}

}  // namespace velmora::flow
