#include "flow/install_location.h"

#include "flow/installer_texts.h"
#include "services/registry.h"
#include "services/shell.h"

namespace velmora::flow {
namespace {

Text& RecordedDriveText() {
    static Text recorded;
    return recorded;
}

}  // namespace

void InitialiseInstallLocation(ui::InstallerWindow& window) {
    RecordedDriveText() = ReadRegistryText(kCurrentUser, kInstallStateValue, Text(kNotInstalled));
    // A recorded drive is neither shown nor preselected.
    if (RecordedDriveText() != kNotInstalled) return;
    // Never installed: with two or more fixed drives, offer the lowest.
    Array<Text> fixed_drives = ListDrives(kFixedDrives);
    if (fixed_drives.Count() > 1) window.SetDriveLetter(fixed_drives.At(1));
}

const Text& RecordedDrive() { return RecordedDriveText(); }

void ReleaseRecordedDrive() { Text().swap(RecordedDriveText()); }

void RecordInstallDrive(const Text& drive_letter) {
    WriteRegistryValue(kCurrentUser, kInstallStateValue, drive_letter);
}

}  // namespace velmora::flow
