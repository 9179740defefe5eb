// Points the quote client's configuration file at the new tree.
#pragma once

#include "services/text.h"

namespace velmora::flow {

void UpdateClientConfiguration(const Text& drive_letter);

}  // namespace velmora::flow
