// The programs' own texts are code page 936 (GBK) bytes, whatever the
// language for non-Unicode programs of the system they run on. Everything
// a person reads (window and unit texts, fonts' face names, message boxes,
// the Apps & features entry) is converted from 936 explicitly and handed to
// the wide functions, so a system set to Traditional Chinese, English or
// Japanese shows the same Chinese as a Simplified Chinese one. Names on
// disk and in the registry that the client opens stay ANSI bytes and never
// pass through here.
#pragma once

#include <string>

#include "services/text.h"

namespace velmora {

// `text` read as code page `code_page` (CP_UTF8, CP_ACP, 936 ...); a byte
// sequence that is not valid there becomes the default character.
std::wstring CodePageToWide(unsigned code_page, const std::string& text);

// `text` read as code page 936 (a byte that is not valid there becomes the
// default character rather than cutting the text short).
std::wstring ProductTextToWide(const Text& text);

}  // namespace velmora
