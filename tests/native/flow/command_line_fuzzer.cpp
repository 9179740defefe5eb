// Arbitrary command lines through the splitting and the switch rules.
// Besides the sanitizers' checks: the arguments split from any line, quoted
// again as a program quotes its arguments for the C runtime, split back to
// the same arguments; and a line is either accepted or names one argument
// it refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow/command_line.h"

namespace {

using velmora::flow::Program;

void Require(bool condition) {
    if (!condition) std::abort();
}

// Quotes one argument so that the C runtime's rules give it back unchanged:
// backslashes before a quote and at the end are doubled, quotes escaped.
std::string Quoted(const std::string& argument) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

bool Refused(const velmora::flow::CommandLine& parsed, const std::vector<std::string>& arguments) {
    if (parsed.reason.empty()) return false;
    if (parsed.refused == "/D") return true;  // /D without /S names the switch
    for (const std::string& argument : arguments) {
        if (argument == parsed.refused) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> arguments = velmora::flow::SplitArguments(line);

    std::string again = "program.exe";
    for (const std::string& argument : arguments) again += " " + Quoted(argument);
    Require(velmora::flow::SplitArguments(again) == arguments);

    for (Program program : {Program::kInstaller, Program::kUninstaller}) {
        velmora::flow::CommandLine parsed = velmora::flow::ParseCommandLine(program, arguments);
        Require(parsed.reason.empty() || Refused(parsed, arguments));
        if (!parsed.reason.empty()) continue;
        Require(parsed.drive == 0 || (parsed.drive >= 'A' && parsed.drive <= 'Z'));
        Require(parsed.drive == 0 || parsed.silent);
        Require(!parsed.log_file || !parsed.log_file->empty());
    }
    return 0;
}
