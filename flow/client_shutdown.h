// Stopping running copies of the client before their files are touched.
#pragma once

#include <vector>

#include "services/text.h"

namespace velmora::flow {

// True for the image names of the client's four programs, ignoring the
// case of ASCII letters only; no substring or prefix match.
bool IsClientProcessName(const Text& process_name);

// Starts, for every running client process in one snapshot, two hidden
// termination commands, without waiting for them. Returns the ids of the
// processes they are to end.
std::vector<int> StartClientTerminationCommands();

// The installer's shutdown: the commands above, then a 2,000 ms wait that
// keeps the window alive.
void StopRunningClients();

}  // namespace velmora::flow
