// Starts as both programs start (switches, log, one run at a time), then
// fails a bounds check: shows how a run-time error ends a silent run and
// an interactive one.
#include <windows.h>

#include "flow/deployment.h"
#include "services/runtime_error.h"
#include "ui/frame.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace velmora;
    const flow::CommandLine command_line = deploy::ReadCommandLine(flow::Program::kUninstaller);
    frame::StartRuntime();
    deploy::BeginRun(flow::Program::kUninstaller, command_line);
    RaiseRuntimeError(kIndexBelowOne, 7, 8);
}
