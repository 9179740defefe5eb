// Every literal text of the uninstaller, named once (GBK at run time);
// what an installation consists of is in flow/install_layout.h.
#pragma once

#include "flow/install_layout.h"

namespace velmora::uninstall {

constexpr char kNotInstalledTitle[] = "错误：";
constexpr char kNotInstalledMessage[] = "卸载失败！尚未安装Velmora商城客户端！";
constexpr int kNotInstalledFlags = 0x10;  // MB_OK | MB_ICONHAND
constexpr char kConfirmTitle[] = "重要提示：";
constexpr char kConfirmMessage[] = "您确定要卸载 Velmora商城客户端 吗？";
constexpr int kConfirmFlags = 0x24;  // MB_YESNO | MB_ICONQUESTION

// The uninstaller's own file cannot be deleted while it runs, and a single
// "del" started just before the end races with that end (and loses on a
// busy machine). The command therefore tries again, about a second apart,
// for as long as the file is still there, up to kSelfDeleteAttempts times:
// it waits for the end of the uninstaller rather than guessing its length.
// Each attempt is chained with "&" after an "if exist", so everything after
// a successful delete is skipped; no parentheses or redirections, which
// not every command interpreter parses alike. The file is named without a
// folder: the command runs in the uninstaller's own folder, its current
// directory. cmd looks for a program it is asked to run in that folder
// first, so the pause program is named by its full path in the system
// folder.
constexpr char kUninstallerFileName[] = "qarnUninstall.exe";
// "/d": an AutoRun command of the registry could change the folder
// before the relative "del" runs.
constexpr char kSelfDeleteStart[] = "cmd.exe /d /c ";
constexpr char kSelfDeleteAttempt[] = "del /f /a qarnUninstall.exe";
constexpr char kSelfDeleteIfStillThere[] = " & if exist qarnUninstall.exe ";
constexpr char kSelfDeletePauseProgram[] = "ping.exe";
constexpr char kSelfDeletePauseArguments[] = " -n 2 127.0.0.1 & ";
constexpr int kSelfDeleteAttempts = 30;

}  // namespace velmora::uninstall
