// Every literal text of the installer, named once. Sources are UTF-8 and
// compiled to GBK, so each is the code page 936 string at run time.
#pragma once

#include "flow/install_layout.h"

namespace velmora::flow {

// Further paths on the chosen drive: the drive letter followed by these.
constexpr char kQuoteClient[] = ":\\Velmora商城\\QX\\iOrbqarn.exe";
constexpr char kQuoteIcon[] = ":\\Velmora商城\\QX\\orb2000.ico";
constexpr char kClientUpdater[] = ":\\Velmora商城\\Trade\\LiveUpdate-trade\\LiveUpdate.exe";
constexpr char kClientUpdaterFolder[] = ":\\Velmora商城\\Trade\\LiveUpdate-trade\\";
constexpr char kConfigurationFile[] = ":\\Velmora商城\\QX\\ICONFIG.INI";
constexpr char kAlertSound[] = ":\\Velmora商城\\QX\\USERS\\ALERT.WAV";

// Shortcut descriptions.
constexpr char kQuoteDescription[] = "Zephyr行情";
constexpr char kClientDescription[] = "Velmora商城";
constexpr char kUninstallDescription[] = "卸载客户端";

// The quote client's configuration keys that hold absolute paths.
constexpr char kConfigurationSection[] = "ICONFIG";
constexpr char kOrderKey[] = "ORDER";
constexpr char kBasePathKey[] = "BASEPATH";
constexpr char kAlertKey[] = "ALERT";

// Shown by the system when the session is to end while a run is going on.
constexpr char kRunBlocksSessionEnd[] = "正在安装Velmora商城客户端，请稍候。";

// The two outcomes, in boxes titled "提示：" with the information icon.
constexpr char kMessageTitle[] = "提示：";
constexpr int kMessageFlags = 0x40;  // MB_OK | MB_ICONINFORMATION
constexpr char kSucceededMessage[] = "恭喜，安装成功！";
constexpr char kFailedMessage[] = "抱歉，安装失败！请重新安装！";

}  // namespace velmora::flow
