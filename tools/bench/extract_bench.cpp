// Times ExtractArchive inside the process and reports the process's private
// memory, for tools/bench/extract-bench.sh.
// Usage: extract_bench ARCHIVE DESTINATION
// Prints: result=N seconds=S private_before=B peak_private=P (bytes)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "payload/zip_unit.h"

namespace {

PROCESS_MEMORY_COUNTERS_EX Memory() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(),
                         reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return counters;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: extract_bench ARCHIVE DESTINATION\n");
        return 2;
    }
    const PROCESS_MEMORY_COUNTERS_EX before = Memory();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    velmora::ZipUnit unit;
    QueryPerformanceCounter(&start);
    const int result = unit.ExtractArchive(std::string(argv[1]), std::string(argv[2]));
    QueryPerformanceCounter(&end);
    const PROCESS_MEMORY_COUNTERS_EX after = Memory();
    const double seconds =
        static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("result=%d seconds=%.6f private_before=%lu private_after=%lu peak_private=%lu\n",
                result, seconds, static_cast<unsigned long>(before.PrivateUsage),
                static_cast<unsigned long>(after.PrivateUsage),
                static_cast<unsigned long>(after.PeakPagefileUsage));
    return result == 1 ? 0 : 1;
}
