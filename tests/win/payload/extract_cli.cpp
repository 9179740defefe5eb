// Runs ExtractArchive for tests driven from outside Wine.
// Usage: extract_cli ARCHIVE DESTINATION [THREADS]
//                                             prints "result=N"; THREADS
//                                             as ZipUnit::SetWorkerThreads
//        extract_cli --list FILE              one "ARCHIVE|DESTINATION" per
//                                             line; prints "LINE result=N"
//        extract_cli --code-page-table          the installer's code page
//                                             conversions, as payload_check
//                                             prints the build's
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "payload/zip_unit.h"
#include "tools/payload_check/code_page_table.h"

namespace {

int ExtractOne(const std::string& archive, const std::string& destination, int threads = 0) {
    velmora::ZipUnit unit;
    unit.SetWorkerThreads(threads);
    return unit.ExtractArchive(archive, destination);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--code-page-table")
        return velmora::payload_check::PrintCodePageTable();
    if (argc == 3 && std::string(argv[1]) == "--list") {
        std::ifstream list(argv[2]);
        std::string line;
        for (int number = 1; std::getline(list, line); ++number) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t bar = line.find('|');
            if (bar == std::string::npos) continue;
            const int result = ExtractOne(line.substr(0, bar), line.substr(bar + 1));
            std::printf("%d result=%d\n", number, result);
            std::fflush(stdout);
        }
        return 0;
    }
    if (argc != 3 && argc != 4) return 2;
    std::printf("result=%d\n", ExtractOne(argv[1], argv[2], argc == 4 ? std::atoi(argv[3]) : 0));
    return 0;
}
