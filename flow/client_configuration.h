// Points the quote client's configuration file at the new tree.
#pragma once

#include "services/text.h"

namespace velmora::flow {

// Writes the three path keys, each pointing into the install root on
// `drive_letter`, into `configuration_file` (the file as it lies now,
// which may still be in the staging folder); true when all three were
// written.
bool UpdateClientConfiguration(const Text& drive_letter, const Text& configuration_file);

}  // namespace velmora::flow
