// The switches as a deployment tool types them: how the command line is
// split into arguments (the C runtime's quoting rules) and which arguments
// each program takes. Texts are UTF-8.
#include "flow/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::flow {
namespace {

using Args = std::vector<std::string>;

TEST(SplitArguments, QuotingAsTheCRuntimeSplitsIt) {
    struct Case {
        const char* line;
        Args expected;
    } cases[] = {
        {"setup.exe", {}},
        {"setup.exe   ", {}},
        {"setup.exe /S", {"/S"}},
        {"setup.exe\t/S  /D=E\t", {"/S", "/D=E"}},
        // The program's name: quoted up to the closing quote, and its
        // backslashes are never escapes.
        {"\"C:\\Program Files\\setup.exe\" /S", {"/S"}},
        {"\"C:\\dir\\\" /S", {"/S"}},
        {"C:\\a\\setup.exe /S", {"/S"}},
        // A quoted part keeps its blanks, whether the quotes surround the
        // whole argument or only the value.
        {"s \"/LOG=C:\\a b\\x.log\"", {"/LOG=C:\\a b\\x.log"}},
        {"s /LOG=\"C:\\a b\\x.log\" /S", {"/LOG=C:\\a b\\x.log", "/S"}},
        // Backslashes before a quote: pairs halve, an odd one escapes it.
        {"s /LOG=\"C:\\logs\\\\\" /S", {"/LOG=C:\\logs\\", "/S"}},
        {"s a\\\"b", {"a\"b"}},
        {"s a\\\\\\\"b", {"a\\\"b"}},
        {"s a\\\\b", {"a\\\\b"}},
        // Two quotes inside a quoted part give one; an empty pair is an
        // empty argument; an unclosed quote runs to the end.
        {"s \"a\"\"b\"", {"a\"b"}},
        {"s \"\" /S", {"", "/S"}},
        {"s \"/LOG=a b", {"/LOG=a b"}},
        // UTF-8 passes through untouched.
        {"s /LOG=D:\\日志\\安装.log", {"/LOG=D:\\日志\\安装.log"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitArguments(c.line), c.expected) << c.line;
    }
}

TEST(ParseCommandLine, AcceptedSwitchesInAnyCase) {
    struct Case {
        Program program;
        Args arguments;
        bool silent;
        char drive;
        const char* log;  // nullptr: none
    } cases[] = {
        {Program::kInstaller, {}, false, 0, nullptr},
        {Program::kInstaller, {"/S"}, true, 0, nullptr},
        {Program::kInstaller, {"/s"}, true, 0, nullptr},
        {Program::kInstaller, {"/S", "/D=E"}, true, 'E', nullptr},
        {Program::kInstaller, {"/d=e", "/s"}, true, 'E', nullptr},
        {Program::kInstaller, {"/S", "/D=c:"}, true, 'C', nullptr},
        {Program::kInstaller, {"/S", "/D=Z:\\"}, true, 'Z', nullptr},
        {Program::kInstaller, {"/LOG=C:\\a b\\x.log"}, false, 0, "C:\\a b\\x.log"},
        {Program::kInstaller, {"/s", "/log=x.log", "/D=D"}, true, 'D', "x.log"},
        {Program::kUninstaller, {"/S"}, true, 0, nullptr},
        {Program::kUninstaller, {"/Log=u.log"}, false, 0, "u.log"},
        {Program::kUninstaller, {"/LOG=u.log", "/s"}, true, 0, "u.log"},
    };
    for (const Case& c : cases) {
        CommandLine parsed = ParseCommandLine(c.program, c.arguments);
        std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(parsed.reason, "") << label;
        EXPECT_EQ(parsed.silent, c.silent) << label;
        EXPECT_EQ(parsed.drive, c.drive) << label;
        EXPECT_EQ(parsed.log_file.has_value(), c.log != nullptr) << label;
        if (c.log && parsed.log_file) EXPECT_EQ(*parsed.log_file, c.log) << label;
    }
}

TEST(ParseCommandLine, RefusesAnythingElseAndNamesTheFirstRefusedArgument) {
    struct Case {
        Program program;
        Args arguments;
        const char* refused;
    } cases[] = {
        {Program::kInstaller, {"/X"}, "/X"},
        {Program::kInstaller, {"/S", "/Q"}, "/Q"},
        {Program::kInstaller, {"/S", "/Q", "/Y"}, "/Q"},
        {Program::kInstaller, {"-S"}, "-S"},
        {Program::kInstaller, {"S"}, "S"},
        {Program::kInstaller, {"/SILENT"}, "/SILENT"},
        {Program::kInstaller, {"/S="}, "/S="},
        {Program::kInstaller, {""}, ""},
        {Program::kInstaller, {"/S", "/S"}, "/S"},
        // A drive is one letter, "X:" or "X:\": no path, no digit, no folder.
        {Program::kInstaller, {"/S", "/D="}, "/D="},
        {Program::kInstaller, {"/S", "/D=1"}, "/D=1"},
        {Program::kInstaller, {"/S", "/D=EF"}, "/D=EF"},
        {Program::kInstaller, {"/S", "/D=E:\\Velmora"}, "/D=E:\\Velmora"},
        {Program::kInstaller, {"/S", "/D=E;"}, "/D=E;"},
        {Program::kInstaller, {"/S", "/D", "E"}, "/D"},
        {Program::kInstaller, {"/S", "/D=E", "/D=F"}, "/D=F"},
        // /D picks the drive of a silent run only.
        {Program::kInstaller, {"/D=E"}, "/D"},
        {Program::kInstaller, {"/LOG="}, "/LOG="},
        {Program::kInstaller, {"/LOG=a", "/LOG=b"}, "/LOG=b"},
        {Program::kInstaller, {"/LOG", "a"}, "/LOG"},
        // The uninstaller has no drive to choose.
        {Program::kUninstaller, {"/S", "/D=E"}, "/D=E"},
        {Program::kUninstaller, {"/U"}, "/U"},
    };
    for (const Case& c : cases) {
        CommandLine parsed = ParseCommandLine(c.program, c.arguments);
        std::string label = c.arguments.empty() ? "(none)" : c.arguments.back();
        EXPECT_NE(parsed.reason, "") << label;
        EXPECT_EQ(parsed.refused, c.refused) << label;
    }
}

TEST(ParseCommandLine, TheWholeCommandLineOfADeploymentTool) {
    CommandLine parsed = ParseCommandLine(
        Program::kInstaller,
        SplitArguments(
            "\"C:\\cache\\VelmoraSetup.exe\" /S /D=D \"/LOG=C:\\Windows\\Temp\\v m.log\""));
    EXPECT_EQ(parsed.reason, "");
    EXPECT_TRUE(parsed.silent);
    EXPECT_EQ(parsed.drive, 'D');
    ASSERT_TRUE(parsed.log_file.has_value());
    EXPECT_EQ(*parsed.log_file, "C:\\Windows\\Temp\\v m.log");
}

}  // namespace
}  // namespace velmora::flow
