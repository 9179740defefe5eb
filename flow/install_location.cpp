#include "flow/install_location.h"

#include "flow/installer_texts.h"
#include "services/registry.h"
#include "services/shell.h"

namespace velmora::flow {
namespace {

struct Recorded {
    Text drive;
    bool read = false;
};

Recorded& RecordedState() {
    static Recorded recorded;
    return recorded;
}

void ReadRecordedDrive() {
    RecordedState().drive = ReadRegistryText(kCurrentUser, kInstallStateValue, Text(kNotInstalled));
    RecordedState().read = true;
}

bool Lists(const Array<Text>& drives, const Text& letter) {
    for (int i = 1; i <= drives.Count(); ++i) {
        if (drives.At(i) == letter + ":") return true;
    }
    return false;
}

// The drive Windows runs from, as a one-letter text; "" when unknown.
Text SystemDriveLetter() {
    Text windows = GetSpecialFolder(kWindowsFolder);
    if (windows.size() < 2 || windows[1] != ':') return Text();
    const char letter = windows[0];
    return Text(1, letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter);
}

}  // namespace

void InitialiseInstallLocation(ui::InstallerWindow& window) {
    ReadRecordedDrive();
    Array<Text> fixed_drives = ListDrives(kFixedDrives);
    // Never installed: with two or more fixed drives, offer the lowest. A
    // recorded drive is neither shown nor preselected.
    if (RecordedDrive() == kNotInstalled && fixed_drives.Count() > 1)
        window.SetDriveLetter(fixed_drives.At(1));
    // Started from a drive the box does not list (a USB stick, a disc, a
    // network share): nothing is selected, and an install would go to a
    // drive that is not offered. Offer the system drive, else the first.
    if (fixed_drives.Count() == 0 || Lists(fixed_drives, window.DriveLetter())) return;
    const Text system = SystemDriveLetter();
    window.SetDriveLetter(Lists(fixed_drives, system) ? system : fixed_drives.At(1));
}

const Text& RecordedDrive() {
    if (!RecordedState().read) ReadRecordedDrive();
    return RecordedState().drive;
}

void ReleaseRecordedDrive() {
    Text().swap(RecordedState().drive);
    RecordedState().read = false;
}

bool IsInstallableDrive(const Text& drive_letter) {
    if (drive_letter.size() != 1) return false;
    const char letter = drive_letter[0];
    if (letter < 'A' || letter > 'Z') return false;
    return DriveIsOfKind(letter, kFixedDrives);
}

bool RecordInstallDrive(const Text& drive_letter) {
    return WriteRegistryValue(kCurrentUser, kInstallStateValue, drive_letter);
}

}  // namespace velmora::flow
