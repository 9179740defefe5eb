#include "flow/deployment.h"

#include <windows.h>

#include "flow/exit_codes.h"
#include "release_version.h"
#include "services/current_user.h"
#include "services/dialogs.h"
#include "services/run_log.h"
#include "services/runtime_error.h"
#include "services/single_instance.h"
#include "ui/frame.h"

namespace velmora::deploy {
namespace {

constexpr char kRefusedTitle[] = "错误：";
constexpr int kRefusedFlags = 0x10;  // MB_OK | MB_ICONHAND
constexpr char kRefusedSwitch[] = "无法识别的命令行参数：";
constexpr char kUsage[] = "可用的参数：";
constexpr char kLogNotWritable[] = "无法写入日志文件：";
// For an account without a user's profile (LocalSystem, a service, a task
// without a profile): where the programs would write, no user would ever
// see it.
constexpr char kInstallNeedsUser[] = "无法为当前帐户安装Velmora商城客户端：";
constexpr char kUninstallNeedsUser[] = "无法为当前帐户卸载Velmora商城客户端：";
constexpr char kServiceAccount[] = "程序以系统服务帐户运行，没有用户的桌面、开始菜单和注册表。";
constexpr char kNoLoadedProfile[] = "该帐户没有已加载的用户配置文件。";
constexpr char kRunAsUser[] = "请以已登录的用户身份运行本程序。";

struct RunState {
    bool log_failed = false;
    bool exit_logged = false;
};

RunState& State() {
    static RunState state;
    return state;
}

const char* ProgramName(flow::Program program) {
    return program == flow::Program::kInstaller ? "VelmoraSetup" : "qarnUninstall";
}

void Refuse(bool silent, const Text& message, int exit_code) {
    if (!silent) ShowMessageBox(message, kRefusedFlags, Text(kRefusedTitle));
    EndRun(exit_code);
}

void LogRuntimeError(int kind, int position, int line, const std::string& message) {
    Text report = frame::RuntimeErrorReportText(kind, position, line, message);
    for (char& c : report) {
        if (c == '\r' || c == '\n') c = ' ';  // one log line
    }
    LogAnsi(report);
    Log("exit code " + std::to_string(flow::kExitRuntimeError));
}

// Started as LocalSystem or an account without a loaded profile, the
// programs would install into (or clean) a profile that no user sees and
// report success: they refuse before anything is claimed or written.
void RefuseAccountWithoutProfile(flow::Program program, bool silent) {
    const AccountProfile account = CheckAccountProfile();
    if (account.problem == ProfileProblem::kNone) return;
    const bool service = account.problem == ProfileProblem::kServiceAccount;
    // Built by appending: each operator+ of a chain would be code of its own.
    std::string line = service ? "refused: running as " : "refused: the account ";
    if (service) {
        line += account.account;
        line += " (";
    }
    line += account.sid;
    line += service ? "), an account whose desktop, Start menu and HKEY_CURRENT_USER no "
                      "signed-in user sees"
                    : " has no loaded user profile (its HKEY_CURRENT_USER would be the "
                      "default user's)";
    line += "; run ";
    line += ProgramName(program);
    line += " as the signed-in user (Intune: install behaviour User; Configuration Manager: "
            "Install for user)";
    Log(line);
    Text message = program == flow::Program::kInstaller ? kInstallNeedsUser : kUninstallNeedsUser;
    message += "\r\n";
    message += service ? kServiceAccount : kNoLoadedProfile;
    message += "\r\n\r\n";
    message += kRunAsUser;
    Refuse(silent, message, flow::kExitNoUserProfile);
}

// Silent runs must never wait for someone to press a button: the report
// goes to the log, and the program ends with the report's code at once.
// As after the report, the exit clean-up does not run.
void LogRuntimeErrorAndEnd(int kind, int position, int line, const std::string& message) {
    LogRuntimeError(kind, position, line, message);
    ExitProcess(static_cast<UINT>(flow::kExitRuntimeError));
}

// An interactive run shows the report and waits for it, as it always has;
// its log gets the report and the exit code first, since the program then
// ends without its clean-up (and the user may never answer the box).
void LogRuntimeErrorAndShow(int kind, int position, int line, const std::string& message) {
    LogRuntimeError(kind, position, line, message);
    frame::ShowRuntimeErrorAndEnd(kind, position, line, message);
}

// An interactive run that ends normally ends with 0 (closed window or a
// successful install); its log says so.
void LogNormalEnd() {
    if (!State().exit_logged) Log("exit code 0");
}

}  // namespace

flow::CommandLine ReadCommandLine(flow::Program program) {
    const std::string whole = run_log::ProgramCommandLine();
    flow::CommandLine command_line = flow::ParseCommandLine(program, flow::SplitArguments(whole));
    if (command_line.log_file) State().log_failed = !run_log::Open(*command_line.log_file);
    Log(std::string(ProgramName(program)) + " " VELMORA_VERSION_TEXT " started: " + whole);
    return command_line;
}

void BeginRun(flow::Program program, const flow::CommandLine& command_line) {
    const bool silent = command_line.silent;
    if (silent) {
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
        SetRuntimeErrorHandler(LogRuntimeErrorAndEnd);
    } else {
        frame::AddExitCleanup(LogNormalEnd);
        if (command_line.log_file) SetRuntimeErrorHandler(LogRuntimeErrorAndShow);
    }
    if (!command_line.reason.empty()) {
        Log("refused: \"" + command_line.refused + "\" " + command_line.reason +
            "; accepted: " + flow::SwitchSummary(program));
        Refuse(silent,
               Text(kRefusedSwitch) + run_log::Utf8ToAnsi(command_line.refused) + "\r\n\r\n" +
                   kUsage + flow::SwitchSummary(program),
               flow::kExitInvalidCommandLine);
    }
    if (State().log_failed)
        Refuse(silent, Text(kLogNotWritable) + run_log::Utf8ToAnsi(*command_line.log_file),
               flow::kExitLogNotWritable);
    Log(std::string("mode: ") + (silent ? "silent" : "interactive"));
    RefuseAccountWithoutProfile(program, silent);
    if (!ClaimSingleInstance()) {
        Log("another installer or uninstaller of this user is running");
        if (!silent && BringRunningInstanceToFront()) Log("its window was brought to the front");
        EndRun(flow::kExitAlreadyRunning);
    }
}

void Log(const std::string& utf8_line) { run_log::Write(utf8_line); }

void LogAnsi(const Text& ansi_line) { run_log::Write(run_log::AnsiToUtf8(ansi_line)); }

void LogStep(const flow::StepReport& report) {
    std::string line = std::string("step \"") + report.step + "\": ";
    if (report.succeeded) {
        line += "done";
    } else {
        line += "FAILED";
        if (report.win32_error != 0)
            line += ", Win32 error " + run_log::Win32ErrorText(report.win32_error);
    }
    if (report.ansi_detail) line += ", " + run_log::AnsiToUtf8(report.ansi_detail);
    Log(line);
}

void EndRun(int exit_code) {
    Log("exit code " + std::to_string(exit_code));
    State().exit_logged = true;
    frame::EndProgram(exit_code);
}

}  // namespace velmora::deploy
