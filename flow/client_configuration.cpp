#include "flow/client_configuration.h"

#include "flow/installer_texts.h"
#include "services/files.h"

namespace velmora::flow {

// Each write stands alone: a key that cannot be written keeps its old
// value and the others are still written.
void UpdateClientConfiguration(const Text& drive, const Text& file) {
    WriteIniValue(file, kConfigurationSection, Text(kOrderKey), drive + kClientUpdater);
    WriteIniValue(file, kConfigurationSection, Text(kBasePathKey), drive + kQuoteFolder);
    WriteIniValue(file, kConfigurationSection, Text(kAlertKey), drive + kAlertSound);
}

}  // namespace velmora::flow
