// Which programs hold files open, as the Restart Manager (Windows Vista and
// later) tells it. Its DLL is loaded from the system folder when the
// question is asked; where it is missing or cannot tell, the answer is
// empty. For the log only: nothing is decided on it.
#pragma once

#include <vector>

#include "services/text.h"

namespace velmora {

// "name (process N)" for every program that holds one of `files` open.
std::vector<Text> ProgramsHolding(const std::vector<Text>& files);

}  // namespace velmora
