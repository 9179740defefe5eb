#include "ui/installer_window.h"

#include "ui/picture_box.h"
#include "ui/png_picture.h"

namespace velmora::ui {
namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kInstallRed = RGB(128, 0, 0);
constexpr char kSongTi[] = "宋体";

constexpr char kInstallLabel[] = "透明标签1";
constexpr char kDriveBox[] = "驱动器框1";
constexpr char kQrPicture[] = "图片框1";
constexpr char kFolderLabel[] = "透明标签4";
constexpr char kFolderLabelText[] = "安装目录：";

// What a screen reader says of the QR picture, and the address the picture
// encodes (tests decode the picture and compare), so that someone who
// cannot scan it can type it.
constexpr char kQrName[] = "安卓客户端下载二维码";
constexpr char kQrAddress[] = "https://download.example.invalid/velmora/android";

Picture QrPicture() {
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(kQrPictureResource), MAKEINTRESOURCEA(10));
    if (!found) return {};
    HGLOBAL loaded = LoadResource(self, found);
    return {LockResource(loaded), SizeofResource(self, found)};
}

UnitDesign Label(const char* name, int left, int top, int width, int height, const char* text) {
    return {UnitKind::kLabel, name, left, top, width, height, text, kBlack, kWhite, FontSpec{},
            Align::kLeft, true, false, nullptr, Picture{}};
}

UnitDesign BoldText(const char* name, int left, int top, int width, int height, const char* text) {
    return {UnitKind::kTransparentLabel, name, left, top, width, height, text, kBlack, kWhite,
            FontSpec{kSongTi, -12, 700, false}, Align::kLeft, true, false, nullptr, Picture{}};
}

}  // namespace

WindowDesign InstallerWindowDesign() {
    WindowDesign design;
    design.title = "Velmora商城客户端安装程序";
    design.outer_width = 392;
    design.outer_height = 250;
    // The units' area: what the 392 x 250 window has inside its frame at
    // 96 DPI without a theme. The window is sized from it, so that a taller
    // caption (a theme, larger caption text, a higher DPI) never clips the
    // bottom row.
    design.client_width = 386;
    design.client_height = 225;
    design.design_left = 50;
    design.design_top = 50;
    design.icon_resource = kApplicationIconResource;
    design.visible = true;
    design.escape_closes = true;
    design.background = kWhite;
    design.units = {
        Label("标签2", 24, 160, 272, 24, "iOS请在App Store中搜索“Velmora”安装！"),
        Label("标签1", 160, 72, 192, 24, "安卓端请扫描左侧二维码下载安装！"),
        {UnitKind::kPictureBox, kQrPicture, 16, 24, 128, 128, "", kBlack,
         GetSysColor(COLOR_BTNFACE), FontSpec{}, Align::kLeft, true, false, nullptr, QrPicture(),
         false, kQrName, kQrAddress},
        {UnitKind::kZipUnit, "ZIP压缩1", 336, 160, 26, 26, "", kBlack, kWhite, FontSpec{},
         Align::kLeft, false, false, nullptr, Picture{}},
        // A command: a tab stop after the drive box that Enter, Space and a
        // screen reader run as a press does.
        {UnitKind::kTransparentLabel, kInstallLabel, 288, 192, 48, 28, "安装", kInstallRed, kWhite,
         FontSpec{kSongTi, -21, 700, true}, Align::kCenter, true, true, IDC_HAND, Picture{},
         true},
        BoldText("透明标签5", 115, 200, 117, 16, "\\Velmora商城"),
        BoldText(kFolderLabel, 11, 200, 61, 16, kFolderLabelText),
        {UnitKind::kDriveBox, kDriveBox, 75, 198, 40, 20, "", kBlack, kWhite,
         FontSpec{kSongTi, -12, 700, false}, Align::kLeft, true, true, nullptr, Picture{}, false,
         kFolderLabelText},
    };
    design.tab_order = {kDriveBox, kInstallLabel};
    // Top to bottom, and the bottom row as it reads: "安装目录：", the drive,
    // "\Velmora商城", then the command.
    design.reading_order = {kQrPicture, "标签1", "标签2", kFolderLabel, kDriveBox, "透明标签5",
                            kInstallLabel};
    return design;
}

InstallerWindow::InstallerWindow()
    : window_((SetPictureDecoder(DecodePng), InstallerWindowDesign())),
      drive_box_(window_.UnitIndex(kDriveBox)),
      install_label_(window_.UnitIndex(kInstallLabel)) {}

void InstallerWindow::OnCreated(Routine routine) {
    window_.Bind(kWindowItself, EventKind::kCreated, std::move(routine));
}

// A press, Enter or Space on the focused label and a screen reader's
// default action all run the same routine (and meet the same run guards).
void InstallerWindow::OnInstallPressed(Routine routine) {
    window_.Bind(install_label_, EventKind::kInvoked, routine);
    window_.Bind(install_label_, EventKind::kLeftButtonPressed, std::move(routine));
}

void InstallerWindow::OnCloseQuery(Routine routine) {
    window_.Bind(kWindowItself, EventKind::kCloseQuery, std::move(routine));
}

}  // namespace velmora::ui
