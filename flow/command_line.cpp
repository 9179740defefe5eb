#include "flow/command_line.h"

#include "services/text.h"

namespace velmora::flow {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return i == a.size() && !b[i];
}

// "/NAME=" at the start of `argument`, in any letter case; the value after
// it, or nothing when the argument is another one.
std::optional<std::string> ValueOf(const std::string& argument, const char* prefix) {
    std::string head = argument.substr(0, std::string(prefix).size());
    if (!EqualsIgnoringCase(head, prefix)) return std::nullopt;
    return argument.substr(head.size());
}

// "X", "X:" or "X:\" with X a letter; 0 for anything else.
char DriveLetterOf(const std::string& value) {
    if (value.empty() || value.size() > 3) return 0;
    char letter = UpperAscii(value[0]);
    if (letter < 'A' || letter > 'Z') return 0;
    if (value.size() >= 2 && value[1] != ':') return 0;
    if (value.size() == 3 && value[2] != '\\') return 0;
    return letter;
}

}  // namespace

std::vector<std::string> SplitArguments(const std::string& line) {
    std::vector<std::string> arguments;
    std::size_t i = ProgramNameLength(line);
    for (;;) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            argument.append(backslashes, '\\');
            if (i < line.size() && (quoted || !IsBlank(line[i]))) argument += line[i++];
        }
        arguments.push_back(argument);
    }
    return arguments;
}

CommandLine ParseCommandLine(Program program, const std::vector<std::string>& arguments) {
    CommandLine result;
    bool drive_given = false;
    auto refuse = [&result](const std::string& argument, const char* reason) {
        if (!result.reason.empty()) return;  // the first refusal is the one reported
        result.refused = argument;
        result.reason = reason;
    };
    for (const std::string& argument : arguments) {
        if (EqualsIgnoringCase(argument, "/S")) {
            if (result.silent) refuse(argument, "given twice");
            result.silent = true;
        } else if (auto log = ValueOf(argument, "/LOG=")) {
            if (result.log_file)
                refuse(argument, "given twice");
            else if (log->empty())
                refuse(argument, "names no file");
            else
                result.log_file = *log;
        } else if (auto drive = ValueOf(argument, "/D="); drive && program == Program::kInstaller) {
            if (drive_given) refuse(argument, "given twice");
            drive_given = true;
            result.drive = DriveLetterOf(*drive);
            if (!result.drive) refuse(argument, "is not a drive letter");
        } else {
            refuse(argument, "is not a switch of this program");
        }
    }
    if (drive_given && !result.silent && result.reason.empty())
        refuse("/D", "needs /S (the window offers the drives)");
    return result;
}

const char* SwitchSummary(Program program) {
    return program == Program::kInstaller ? "/S [/D=X] [/LOG=FILE]" : "/S [/LOG=FILE]";
}

}  // namespace velmora::flow
