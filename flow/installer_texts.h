// Every literal text of the installer, named once. Sources are UTF-8 and
// compiled to GBK, so each is the code page 936 string at run time.
#pragma once

namespace velmora::flow {

// The install-state registry value under HKEY_CURRENT_USER: key
// "Velmora商城", value "安装目录", holding the drive letter alone.
constexpr char kInstallStateValue[] = "Velmora商城\\安装目录";
constexpr char kNotInstalled[] = "shibai";


// Paths on the chosen drive: the drive letter followed by these.
constexpr char kInstallRoot[] = ":\\Velmora商城";
constexpr char kArchiveFile[] = ":\\Velmora商城\\QARN客户端资源.zip";
constexpr char kUninstallerFile[] = ":\\Velmora商城\\qarnUninstall.exe";
constexpr char kQuoteClient[] = ":\\Velmora商城\\QX\\iOrbqarn.exe";
constexpr char kQuoteIcon[] = ":\\Velmora商城\\QX\\orb2000.ico";
constexpr char kQuoteFolder[] = ":\\Velmora商城\\QX";
constexpr char kClientUpdater[] = ":\\Velmora商城\\Trade\\LiveUpdate-trade\\LiveUpdate.exe";
constexpr char kClientUpdaterFolder[] = ":\\Velmora商城\\Trade\\LiveUpdate-trade\\";
constexpr char kConfigurationFile[] = ":\\Velmora商城\\QX\\ICONFIG.INI";
constexpr char kAlertSound[] = ":\\Velmora商城\\QX\\USERS\\ALERT.WAV";

// Shortcuts: names joined to the desktop and programs folders.
constexpr char kQuoteLinkName[] = "Velmora行情分析系统.lnk";
constexpr char kClientLinkName[] = "Velmora商城.lnk";
constexpr char kMenuFolder[] = "Velmora商城";
constexpr char kMenuQuoteLink[] = "Velmora商城\\Velmora行情分析系统.lnk";
constexpr char kMenuClientLink[] = "Velmora商城\\Velmora商城.lnk";
constexpr char kMenuUninstallLink[] = "Velmora商城\\卸载.lnk";
constexpr char kQuoteDescription[] = "Zephyr行情";
constexpr char kClientDescription[] = "Velmora商城";
constexpr char kUninstallDescription[] = "卸载客户端";

// The quote client's configuration keys that hold absolute paths.
constexpr char kConfigurationSection[] = "ICONFIG";
constexpr char kOrderKey[] = "ORDER";
constexpr char kBasePathKey[] = "BASEPATH";
constexpr char kAlertKey[] = "ALERT";

// The two outcomes, in boxes titled "提示：" with the information icon.
constexpr char kMessageTitle[] = "提示：";
constexpr int kMessageFlags = 0x40;  // MB_OK | MB_ICONINFORMATION
constexpr char kSucceededMessage[] = "恭喜，安装成功！";
constexpr char kFailedMessage[] = "抱歉，安装失败！请重新安装！";

}  // namespace velmora::flow
