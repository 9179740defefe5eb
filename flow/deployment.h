// What both programs do around their own work when a deployment tool or a
// user starts them: read the switches, keep the run log, allow one run at
// a time for the user, and end with an exit code the tool understands.
// Without switches none of this shows: the programs behave as before.
#pragma once

#include "flow/command_line.h"
#include "flow/install_outcome.h"
#include "services/text.h"

namespace velmora::deploy {

// Reads the switches and opens the log they name. Runs before the runtime
// makes the program's folder current, so that a relative log path names a
// file in the folder the program was started from.
flow::CommandLine ReadCommandLine(flow::Program program);

// After the runtime has started: refuses switches that are not accepted
// (1639), a log that cannot be written (1622) and a second run while one
// is going on (1618; an interactive start brings the running window to
// the front first). An interactive start is told why in a message box; a
// silent one only gets the code. Returns only when this run may go on.
// In silent mode no box of any kind is shown from then on: the system's
// error boxes are turned off and a run-time error is written to the log
// and ends the program with its code -1, without waiting for anyone.
void BeginRun(flow::Program program, const flow::CommandLine& command_line);

// Writes the line to the log, when there is one (UTF-8 here; see LogAnsi).
void Log(const std::string& utf8_line);
void LogAnsi(const Text& ansi_line);

// The step-report hook of the install run: one log line per step.
void LogStep(const flow::StepReport& report);

// Logs the exit code and ends the program with it.
[[noreturn]] void EndRun(int exit_code);

}  // namespace velmora::deploy
