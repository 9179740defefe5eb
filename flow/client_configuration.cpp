#include "flow/client_configuration.h"

#include "flow/installer_texts.h"
#include "services/files.h"

namespace velmora::flow {

// Each write stands alone: a key that cannot be written keeps its old
// value and the others are still written.
bool UpdateClientConfiguration(const Text& drive, const Text& file) {
    const bool order =
        WriteIniValue(file, kConfigurationSection, Text(kOrderKey), drive + kClientUpdater);
    const bool base_path =
        WriteIniValue(file, kConfigurationSection, Text(kBasePathKey), drive + kQuoteFolder);
    const bool alert =
        WriteIniValue(file, kConfigurationSection, Text(kAlertKey), drive + kAlertSound);
    return order && base_path && alert;
}

}  // namespace velmora::flow
