#include "services/runtime_error.h"

#include <cstdlib>

namespace velmora {
namespace {

RuntimeErrorHandler g_handler = nullptr;

}  // namespace

void SetRuntimeErrorHandler(RuntimeErrorHandler handler) { g_handler = handler; }

void RaiseRuntimeError(int kind, int position, int line, const std::string& message) {
    if (g_handler) g_handler(kind, position, line, message);
    // A handler that returns, or none at all: the program cannot go on.
    std::abort();
}

}  // namespace velmora
