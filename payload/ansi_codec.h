// The ANSI code page conversions of the system the rules run on: the
// Windows code page functions in the installer, iconv on CP936 in the
// build's check. One header, one implementation per platform.
#pragma once

#include "payload/zip_entry_rules.h"

namespace velmora::zip {

const AnsiCodec& SystemAnsiCodec();

}  // namespace velmora::zip
