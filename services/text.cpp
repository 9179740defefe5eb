#include "services/text.h"

#include <algorithm>
#include <cstdio>

namespace velmora {

std::size_t ProgramNameLength(const std::string& line) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0;
    if (i < line.size() && line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') ++i;
        if (i < line.size()) ++i;
    }
    while (i < line.size() && !blank(line[i])) ++i;
    return i;
}

namespace {

constexpr char kBackslash = '\\';

// The text up to its first NUL, which is where a text ends.
std::size_t Length(const Text& text) {
    std::size_t nul = text.find('\0');
    return nul == Text::npos ? text.size() : nul;
}

// Size in bytes of the character starting at `at`, never past `end`.
std::size_t CharacterSize(const Text& text, std::size_t at, std::size_t end) {
    if (StartsDoubleByte(static_cast<unsigned char>(text[at])) && at + 1 < end) return 2;
    return 1;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `sought` lies at `at` in `text`. Case is folded only on bytes
// that start a character of `sought`: a second byte is a different
// character when it differs, whatever its ASCII look.
bool MatchesAt(const Text& text, std::size_t at, const Text& sought, std::size_t sought_length,
               bool ignore_case) {
    bool second_byte = false;
    for (std::size_t i = 0; i < sought_length; ++i) {
        char wanted = sought[i];
        char found = text[at + i];
        bool fold = ignore_case && !second_byte;
        if (fold ? LowerAscii(wanted) != LowerAscii(found) : wanted != found) return false;
        second_byte = !second_byte && StartsDoubleByte(static_cast<unsigned char>(wanted));
    }
    return true;
}

// Whether a character boundary of `text` lies exactly `count` bytes after
// the boundary `at`: a match that ends inside a two-byte character would
// split that character.
bool EndsOnBoundary(const Text& text, std::size_t at, std::size_t count, std::size_t length) {
    std::size_t end = at + count;
    while (at < end) at += CharacterSize(text, at, length);
    return at == end;
}

// First character boundary at or after `from` where `sought` matches, or
// npos. `boundary` is a character boundary at or before `from` to walk from.
std::size_t FindFrom(const Text& text, std::size_t length, std::size_t boundary, std::size_t from,
                     const Text& sought, std::size_t sought_length, bool ignore_case) {
    if (sought_length > length) return Text::npos;
    std::size_t last_start = length - sought_length;
    for (std::size_t at = boundary; at <= last_start; at += CharacterSize(text, at, length)) {
        if (at >= from && MatchesAt(text, at, sought, sought_length, ignore_case) &&
            EndsOnBoundary(text, at, sought_length, length))
            return at;
    }
    return Text::npos;
}

}  // namespace

int TextLength(const Text& text) { return static_cast<int>(Length(text)); }

Text LeftText(const Text& text, int count) {
    if (count <= 0) return Text();
    return text.substr(0, std::min(Length(text), static_cast<std::size_t>(count)));
}

Text RightText(const Text& text, int count) {
    if (count <= 0) return Text();
    std::size_t length = Length(text);
    std::size_t kept = std::min(length, static_cast<std::size_t>(count));
    return text.substr(length - kept, kept);
}

Text SpaceText(int count) {
    return count <= 0 ? Text() : Text(static_cast<std::size_t>(count), ' ');
}

Text ToLowerText(const Text& text) {
    std::size_t length = Length(text);
    Text lowered = text.substr(0, length);
    for (std::size_t at = 0; at < length;) {
        std::size_t size = CharacterSize(lowered, at, length);
        if (size == 1) lowered[at] = LowerAscii(lowered[at]);
        at += size;
    }
    return lowered;
}

Text IntToText(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

int FindText(const Text& text, const Text& sought, int start, bool ignore_case) {
    std::size_t length = Length(text);
    std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    std::size_t sought_length = Length(sought);
    if (sought_length == 0) return from < length ? 1 : -1;
    std::size_t at = FindFrom(text, length, 0, from, sought, sought_length, ignore_case);
    return at == Text::npos ? -1 : static_cast<int>(at + 1);
}

Array<Text> SplitText(const Text& text, const Text& separator, std::optional<int> limit) {
    Array<Text> parts;
    std::size_t length = Length(text);
    std::size_t separator_length = Length(separator);
    int most = limit ? *limit : -1;
    if (limit && most <= 0) return parts;
    auto room_left = [&] { return !limit || parts.Count() < most; };
    if (length == 0) return parts;
    if (separator_length == 0) {
        parts.Append(text.substr(0, length));
        return parts;
    }
    std::size_t part_start = 0;
    while (room_left()) {
        std::size_t at =
            FindFrom(text, length, part_start, part_start, separator, separator_length, false);
        if (at == Text::npos) break;
        parts.Append(text.substr(part_start, at - part_start));
        part_start = at + separator_length;
    }
    if (room_left() && part_start < length)
        parts.Append(text.substr(part_start, length - part_start));
    return parts;
}

RegistryPath SplitRegistryPath(const Text& path) {
    std::size_t length = Length(path);
    std::size_t last = Text::npos;
    for (std::size_t at = 0; at < length; at += CharacterSize(path, at, length)) {
        if (path[at] == kBackslash) last = at;
    }
    if (last == Text::npos) return {Text(), path.substr(0, length)};
    return {path.substr(0, last), path.substr(last + 1, length - last - 1)};
}

}  // namespace velmora
