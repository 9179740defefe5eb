#include "payload/embedded.h"

// Defined in embedded_blobs.S: each symbol is a byte-set header directly
// followed by the blob's bytes, in the image's .rdata section.
extern "C" const unsigned char velmora_payload_archive[];
extern "C" const unsigned char velmora_uninstaller_image[];

namespace velmora {

ByteSetView PayloadArchive() { return ByteSetFromHeader(velmora_payload_archive); }

ByteSetView UninstallerImage() { return ByteSetFromHeader(velmora_uninstaller_image); }

}  // namespace velmora
