// One install run in process, as the installer window runs it but with no
// window and no message, timing every step the run reports: the per-step
// breakdown printed by tools/bench/install-bench.sh. Installs for real on
// DRIVE (the caller removes the installation afterwards).
//
// Usage: install_steps DRIVE
// Prints one line per reported step,
//   step=NAME ok=0|1 error=E at_ms=T took_ms=D
// (T since the run started, D since the step before ended), then
//   outcome=N total_ms=T
// Exits 0 when the run succeeded, 1 when it failed, 2 on a usage error.
#include <windows.h>

#include <cstdio>

#include "flow/install_outcome.h"
#include "flow/install_run.h"
#include "ui/frame.h"

namespace {

LARGE_INTEGER g_frequency, g_start, g_previous;

double MillisecondsBetween(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(g_frequency.QuadPart);
}

void PrintStep(const velmora::flow::StepReport& report) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::printf("step=\"%s\" ok=%d error=%lu at_ms=%.3f took_ms=%.3f\n", report.step,
                report.succeeded ? 1 : 0, report.win32_error, MillisecondsBetween(g_start, now),
                MillisecondsBetween(g_previous, now));
    g_previous = now;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    if (argc != 2) {
        std::fprintf(stderr, "usage: install_steps DRIVE\n");
        return 2;
    }
    frame::StartRuntime();
    flow::SetStepObserver(PrintStep);
    QueryPerformanceFrequency(&g_frequency);
    QueryPerformanceCounter(&g_start);
    g_previous = g_start;
    const flow::InstallOutcome outcome = flow::PerformInstall(argv[1]);
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    std::printf("outcome=%d total_ms=%.3f\n", static_cast<int>(outcome),
                MillisecondsBetween(g_start, end));
    std::fflush(stdout);
    frame::EndProgram(outcome == flow::InstallOutcome::kSucceeded ? 0 : 1);
}
