// The switches of both programs, as a deployment tool passes them. No
// Windows API here: the splitting and the rules are built and tested
// natively as well. Texts are UTF-8 (the command line is read in UTF-16
// and converted), so a log path outside the ANSI code page survives.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora::flow {

// Splits a whole command line into its arguments as the Microsoft C
// runtime does, and drops the first one (the program's own name):
// blanks separate arguments outside quotes; a quote starts or ends a
// quoted part; backslashes are literal except before a quote, where each
// pair gives one backslash and an odd one makes the quote literal; two
// quotes inside a quoted part give one literal quote.
std::vector<std::string> SplitArguments(const std::string& command_line);

enum class Program { kInstaller, kUninstaller };

// What a command line asks for. Switches are case-insensitive:
//   installer    /S [/D=X] [/LOG=FILE]   (X a drive letter, "X:" or "X:\")
//   uninstaller  /S [/LOG=FILE]
// /D only with /S: the window is where an interactive user picks a drive.
struct CommandLine {
    bool silent = false;
    char drive = 0;                       // 'A'-'Z' from /D, 0 when not given
    std::optional<std::string> log_file;  // from /LOG
    // The first argument refused and why (ASCII); empty when all were taken.
    std::string refused;
    std::string reason;
};

CommandLine ParseCommandLine(Program program, const std::vector<std::string>& arguments);

// The switches as the programs understand them, for a usage text.
const char* SwitchSummary(Program program);

}  // namespace velmora::flow
