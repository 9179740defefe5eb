// Fatal run-time errors. A failed bounds check, a missing external
// function or a failed allocation is never returned to the caller: it is
// reported and the program ends with exit code -1. The program frame
// installs the handler that shows the report; until then (and in native
// tests) the default handler aborts.
#pragma once

#include <string>

namespace velmora {

// Error kinds the programs raise; 0 carries its own message.
enum RuntimeErrorKind : int {
    kErrorWithMessage = 0,
    kIndexAboveCount = 1,
    kIndexBelowOne = 4,
    kStackMismatchAfterExternalCall = 6,
    kChoiceOutOfRange = 9,
};

// Must not return. `position` and `line` identify the failing check.
using RuntimeErrorHandler = void (*)(int kind, int position, int line, const std::string& message);

void SetRuntimeErrorHandler(RuntimeErrorHandler handler);

[[noreturn]] void RaiseRuntimeError(int kind, int position, int line,
                                    const std::string& message = std::string());

}  // namespace velmora
