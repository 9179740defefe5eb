// Times ExtractArchive inside the process and reports the process's private
// memory, for tools/bench/extract-bench.sh.
// Usage: extract_bench ARCHIVE DESTINATION [THREADS]
//   THREADS: the worker threads asked for (default 0: one per core)
// Prints: result=N seconds=S threads=T private_before=B peak_private=P
// (bytes)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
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
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: extract_bench ARCHIVE DESTINATION [THREADS]\n");
        return 2;
    }
    const PROCESS_MEMORY_COUNTERS_EX before = Memory();
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    velmora::ZipUnit unit;
    if (argc == 4) unit.SetWorkerThreads(std::atoi(argv[3]));
    QueryPerformanceCounter(&start);
    const int result = unit.ExtractArchive(std::string(argv[1]), std::string(argv[2]));
    QueryPerformanceCounter(&end);
    const PROCESS_MEMORY_COUNTERS_EX after = Memory();
    const double seconds =
        static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf(
        "result=%d seconds=%.6f threads=%d private_before=%lu private_after=%lu peak_private=%lu\n",
        result, seconds, unit.WorkerThreadsUsed(), static_cast<unsigned long>(before.PrivateUsage),
        static_cast<unsigned long>(after.PrivateUsage),
        static_cast<unsigned long>(after.PeakPagefileUsage));
    return result == 1 ? 0 : 1;
}
