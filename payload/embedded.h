// The two blobs the installer deploys, carried in its read-only data:
// the client archive and the uninstaller image. Both are returned as
// views into the image; nothing is read from disk or copied.
#pragma once

#include "services/byte_set.h"

namespace velmora {

ByteSetView PayloadArchive();
ByteSetView UninstallerImage();

}  // namespace velmora
