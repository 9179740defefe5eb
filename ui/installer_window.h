// The installer's one window: QR picture, two hints, the drive box, the
// install folder text and the underlined install label.
#pragma once

#include <windows.h>

#include <string>

#include "ui/window.h"

namespace velmora::ui {

// Resource id of the QR picture (PNG, RCDATA) in the installer's image.
constexpr int kQrPictureResource = 2;
constexpr int kApplicationIconResource = 1;

WindowDesign InstallerWindowDesign();

class InstallerWindow {
public:
    InstallerWindow();

    // Routines bound to the window's created event and to a left-button
    // press on the install label.
    void OnCreated(Routine routine);
    void OnInstallPressed(Routine routine);
    void OnCloseQuery(Routine routine);

    bool Load() { return window_.Load(); }
    HWND Handle() const { return window_.Handle(); }
    ProgramWindow& Window() { return window_; }

    // The drive box's drive letter: one upper-case character.
    std::string DriveLetter() const { return window_.DriveLetter(drive_box_); }
    void SetDriveLetter(const std::string& text) { window_.SetDriveLetter(drive_box_, text); }

private:
    ProgramWindow window_;
    int drive_box_;
    int install_label_;
};

}  // namespace velmora::ui
