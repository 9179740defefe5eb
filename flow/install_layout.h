// What an installation consists of, named once for both programs: the
// installer creates exactly these and the uninstaller removes them, so the
// two must never disagree on a name. GBK at run time.
#pragma once

namespace velmora {

// The install-state registry value under HKEY_CURRENT_USER: key
// "Velmora商城", value "安装目录", holding the drive letter alone.
constexpr char kInstallStateKey[] = "Velmora商城";
constexpr char kInstallStateValue[] = "Velmora商城\\安装目录";
// The registry read's default: never installed.
constexpr char kNotInstalled[] = "shibai";

// Paths on the install drive: the drive letter followed by these.
constexpr char kInstallRoot[] = ":\\Velmora商城";
constexpr char kArchiveFile[] = ":\\Velmora商城\\QARN客户端资源.zip";
constexpr char kUninstallerFile[] = ":\\Velmora商城\\qarnUninstall.exe";
constexpr char kTradeFolder[] = ":\\Velmora商城\\Trade";
constexpr char kQuoteFolder[] = ":\\Velmora商城\\QX";

// Beside the install root on the same drive: a new installation is built
// in it and the earlier one moved into it when the two are switched, so
// that a switch is a pair of renames. The "~" never occurs in the names
// of the client. Anything left in it belongs to an interrupted run.
constexpr char kStagingFolder[] = ":\\Velmora商城~安装暂存";

// In the staging folder the new tree is built under "new" and two digits,
// and the earlier one is moved aside under "old" and two digits: a fresh
// number whenever an earlier run's folder of that kind could not be
// removed, so that a leftover never blocks a reinstall. Every file of the
// new tree is therefore written deeper than it will lie, and the build's
// archive check measures each entry where the installer writes it: the
// drive letter followed by kStagedTreeForChecks.
constexpr char kStagedTreePrefix[] = "new";
constexpr char kAsidePrefix[] = "old";
constexpr int kTreeNumberDigits = 2;
constexpr char kStagedTreeForChecks[] = ":\\Velmora商城~安装暂存\\new00";
static_assert(sizeof kStagedTreeForChecks ==
                  sizeof kStagingFolder + 1 + (sizeof kStagedTreePrefix - 1) + kTreeNumberDigits,
              "the checked place is as long as every staged tree");

// Shortcuts: names joined to the desktop and programs folders.
constexpr char kQuoteLinkName[] = "Velmora行情分析系统.lnk";
constexpr char kClientLinkName[] = "Velmora商城.lnk";
constexpr char kMenuFolder[] = "Velmora商城";
constexpr char kMenuQuoteLink[] = "Velmora商城\\Velmora行情分析系统.lnk";
constexpr char kMenuClientLink[] = "Velmora商城\\Velmora商城.lnk";
constexpr char kMenuUninstallLink[] = "Velmora商城\\卸载.lnk";

}  // namespace velmora
