// The text type and its operations. A text is a byte string in the ANSI
// code page (936, GBK): positions and lengths count bytes, and every scan
// is two-byte aware, so the second byte of a Chinese character (which may
// be 0x5C, the backslash) is never taken for a separator or a match start.
// No Windows API here: these are built and fuzzed natively as well.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "services/array.h"

namespace velmora {

using Text = std::string;

// How many bytes of a command line the program's name takes: up to the
// next blank or, when it starts with a quote, up to the closing quote and
// on to the next blank. Backslashes have no special meaning here.
std::size_t ProgramNameLength(const std::string& line);

// A byte of 0x80 or more starts a two-byte character.
inline bool StartsDoubleByte(unsigned char b) { return b >= 0x80; }

// Bytes before the first NUL (a text ends at its NUL, as in C).
int TextLength(const Text& text);
// The first / last `count` bytes; count <= 0 gives "", count >= length all.
Text LeftText(const Text& text, int count);
Text RightText(const Text& text, int count);
// `count` spaces; count <= 0 gives "".
Text SpaceText(int count);
// ASCII upper-case letters lowered; second bytes of two-byte characters kept.
Text ToLowerText(const Text& text);
// Decimal, "-" for negatives.
Text IntToText(int value);
// 1-based position of the first occurrence of `sought` at or after `start`
// (values below 1 count as 1), or -1. A match starts only on a character
// boundary. With `ignore_case`, ASCII letters outside two-byte characters
// match regardless of case. An empty `sought` gives 1 when the searched
// part is non-empty, else -1.
int FindText(const Text& text, const Text& sought, int start = 1, bool ignore_case = false);
// The parts between occurrences of `separator`: a part before each
// separator is kept even when empty, the part after the last one only when
// non-empty. An empty separator gives the whole text as one part; an empty
// text gives none. With a limit, at most that many parts (0 or negative:
// none) and the rest of the text is dropped.
Array<Text> SplitText(const Text& text, const Text& separator = ",",
                      std::optional<int> limit = std::nullopt);

// One text naming a registry key and a value: split at the last "\" that
// is not the second byte of a two-byte character. Without one, the key is
// empty (the root itself) and the whole text is the value name.
struct RegistryPath {
    Text key;
    Text value_name;
};
RegistryPath SplitRegistryPath(const Text& path);

}  // namespace velmora
