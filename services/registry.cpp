#include "services/registry.h"

#include <cmath>
#include <limits>
#include <vector>

#include "services/win32_handles.h"

namespace velmora {
namespace {

using win32::UniqueKey;

HKEY g_root_override = nullptr;

HKEY RootKey(int code) {
    if (g_root_override) return g_root_override;
    switch (code) {
        case kClassesRoot:
            return HKEY_CLASSES_ROOT;
        case kCurrentConfig:
            return HKEY_CURRENT_CONFIG;
        case kLocalMachine:
            return HKEY_LOCAL_MACHINE;
        case kUsers:
            return HKEY_USERS;
        default:
            return HKEY_CURRENT_USER;
    }
}

UniqueKey OpenKey(int root, const Text& key, REGSAM access) {
    UniqueKey opened;
    if (RegOpenKeyExA(RootKey(root), key.c_str(), 0, access, opened.put()) != ERROR_SUCCESS)
        opened.reset();
    return opened;
}

UniqueKey OpenOrCreateKeyForWriting(int root, const Text& key) {
    UniqueKey opened = OpenKey(root, key, KEY_WRITE);
    if (opened) return opened;
    if (RegCreateKeyA(RootKey(root), key.c_str(), opened.put()) != ERROR_SUCCESS) opened.reset();
    return opened;
}

// The value's bytes when it holds REG_SZ or REG_EXPAND_SZ text; the data
// is read again when it grew between the size query and the read.
std::optional<Text> QueryStringValue(HKEY key, const Text& name, DWORD* type) {
    std::vector<char> data(1);
    for (;;) {
        DWORD size = static_cast<DWORD>(data.size());
        LONG status = RegQueryValueExA(key, name.c_str(), nullptr, type,
                                       reinterpret_cast<BYTE*>(data.data()), &size);
        if (status == ERROR_MORE_DATA) {
            data.resize(size + 1);
            continue;
        }
        if (status != ERROR_SUCCESS) return std::nullopt;
        if (*type != REG_SZ && *type != REG_EXPAND_SZ) return std::nullopt;
        // Stored text need not carry its NUL; the text ends at the first one.
        Text text(data.data(), size);
        return text.substr(0, static_cast<std::size_t>(TextLength(text)));
    }
}

std::optional<Text> ExpandEnvironmentReferences(const Text& text) {
    std::vector<char> expanded(text.size() + 1);
    for (;;) {
        DWORD needed = ExpandEnvironmentStringsA(text.c_str(), expanded.data(),
                                                 static_cast<DWORD>(expanded.size()));
        if (needed == 0) return std::nullopt;
        if (needed <= expanded.size()) return Text(expanded.data());
        expanded.resize(needed);
    }
}

std::optional<Text> ReadText(int root, const RegistryPath& path) {
    UniqueKey key = OpenKey(root, path.key, KEY_READ);
    if (!key) return std::nullopt;
    DWORD type = REG_NONE;
    std::optional<Text> text = QueryStringValue(key.get(), path.value_name, &type);
    if (text && type == REG_EXPAND_SZ) return ExpandEnvironmentReferences(*text);
    return text;
}

// A number outside the 32-bit range is clamped rather than left undefined.
DWORD NumberToDword(double number) {
    if (std::isnan(number)) return 0;
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    double rounded = std::nearbyint(std::fmin(std::fmax(number, kLowest), kHighest));
    return static_cast<DWORD>(static_cast<int>(rounded));
}

struct RegistryData {
    DWORD type;
    std::vector<BYTE> bytes;
};

std::optional<RegistryData> ToRegistryData(const RegistryValue& value) {
    auto dword = [](DWORD v) {
        std::vector<BYTE> bytes(sizeof v);
        memcpy(bytes.data(), &v, sizeof v);
        return RegistryData{REG_DWORD, bytes};
    };
    if (auto* i = std::get_if<int>(&value)) return dword(static_cast<DWORD>(*i));
    if (auto* d = std::get_if<double>(&value)) return dword(NumberToDword(*d));
    if (auto* t = std::get_if<Text>(&value)) {
        const char* text = t->c_str();
        return RegistryData{REG_SZ, {text, text + TextLength(*t) + 1}};
    }
    if (auto* b = std::get_if<ByteSetView>(&value)) {
        return RegistryData{REG_BINARY, {b->data, b->data + b->size}};
    }
    return std::nullopt;
}

}  // namespace

void OverrideRegistryRoot(HKEY replacement) { g_root_override = replacement; }

Text ReadRegistryText(int root, const Text& path, const std::optional<Text>& fallback) {
    std::optional<Text> text = ReadText(root, SplitRegistryPath(path));
    if (text) return *text;
    return fallback.value_or(Text());
}

bool WriteRegistryValue(int root, const Text& path, const RegistryValue& value) {
    std::optional<RegistryData> data = ToRegistryData(value);
    if (!data) return false;
    RegistryPath split = SplitRegistryPath(path);
    UniqueKey key = OpenOrCreateKeyForWriting(root, split.key);
    if (!key) return false;
    return RegSetValueExA(key.get(), split.value_name.c_str(), 0, data->type, data->bytes.data(),
                          static_cast<DWORD>(data->bytes.size())) == ERROR_SUCCESS;
}

bool WriteRegistryWideText(int root, const Text& path, const std::wstring& text) {
    RegistryPath split = SplitRegistryPath(path);
    UniqueKey key = OpenOrCreateKeyForWriting(root, split.key);
    if (!key) return false;
    const std::wstring name(split.value_name.begin(), split.value_name.end());
    const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text.c_str()), size) == ERROR_SUCCESS;
}

bool DeleteRegistryItem(int root, const Text& item) {
    RegistryPath split = SplitRegistryPath(item);
    UniqueKey key = OpenKey(root, split.key, KEY_WRITE);
    if (key && RegDeleteValueA(key.get(), split.value_name.c_str()) == ERROR_SUCCESS) return true;
    return RegDeleteKeyA(RootKey(root), item.c_str()) == ERROR_SUCCESS;
}

}  // namespace velmora
