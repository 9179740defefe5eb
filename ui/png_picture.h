// Decodes a PNG image held in memory into a 24-bit top-down DIB section.
#pragma once

#include <windows.h>

#include <cstddef>

#include "services/win32_handles.h"

namespace velmora::ui {

// An empty object when the bytes are not a PNG that libpng can decode.
win32::UniqueGdiObject DecodePng(const void* data, size_t size);

}  // namespace velmora::ui
