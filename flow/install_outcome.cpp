#include "flow/install_outcome.h"

namespace velmora::flow {
namespace {

StepObserver g_observer = nullptr;

}  // namespace

void SetStepObserver(StepObserver observer) { g_observer = observer; }

void ReportStep(const char* step, bool succeeded, unsigned long win32_error,
                const char* ansi_detail) {
    if (g_observer) g_observer(StepReport{step, succeeded, win32_error, ansi_detail});
}

}  // namespace velmora::flow
