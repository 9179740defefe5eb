// Arbitrary entry names and extra fields through the extraction's
// platform-free rules. Beyond "no crash, no overread", it checks what the
// extraction relies on: a name the check accepts composes to a path under
// the destination that has no dot-only component, no colon and no
// control byte, and every folder-chain prefix is a prefix of the path.
#include "payload/ansi_codec.h"
#include "payload/zip_entry_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace velmora::zip;

bool NativeLead(unsigned char b) { return b >= 0x80; }

void Require(bool condition) {
    if (!condition) std::abort();
}

// Components of the part after the destination, split at every separator
// byte: the most suspicious reading a file system could make of it.
void RequireConfined(const std::string& relative) {
    std::string component;
    auto check = [&] {
        bool dots_only = !component.empty();
        for (char c : component) dots_only = dots_only && (c == '.' || c == ' ');
        Require(!dots_only);
        component.clear();
    };
    for (char c : relative) {
        const auto b = static_cast<unsigned char>(c);
        Require(b >= 0x20 && b != 0x7F && b != ':');
        if (c == '\\' || c == '/') {
            check();
        } else {
            component += c;
        }
    }
    check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // First byte splits the input: name bytes, then extra-field bytes.
    if (size == 0) return 0;
    const std::size_t name_size = data[0] % (size);
    const std::string name(reinterpret_cast<const char*>(data + 1),
                           name_size < size - 1 ? name_size : size - 1);
    const std::size_t rest = size - 1 - name.size();
    std::vector<std::uint8_t> extra(data + 1 + name.size(), data + size);

    FindExtendedTimes(extra.empty() ? nullptr : extra.data(), rest);
    ComposeEntryTimes(static_cast<std::uint32_t>(size) * 2654435761u,
                      extra.empty() ? nullptr : extra.data(), extra.size());

    const std::string destination = "D:\\Velmora\xC9\xCC\xB3\xC7";
    if (CheckEntryName(name, NativeLead) == NameProblem::kNone) {
        if (auto path = ComposeOutputPath(destination, name, NativeLead)) {
            Require(path->size() <= kMaxOutputPathBytes);
            Require(path->compare(0, destination.size() + 1, destination + "\\") == 0);
            RequireConfined(path->substr(destination.size() + 1));
        }
    }
    // The whole entry decision, with the name read as UTF-8 or as code page
    // 936 and the rest of the input as its central extra field: an entry
    // the plan admits lands under the destination, whatever its reading.
    EntryHeader header;
    header.raw_name = name;
    header.flags = (size & 1) != 0 ? kFlagUtf8 : 0;
    header.central_extra = extra;
    ArchivePlan plan(destination, SystemAnsiCodec(), false);
    const PlannedEntry entry = plan.Admit(header);
    if (entry.problem == EntryProblem::kNone) {
        Require(entry.output_path.compare(0, destination.size() + 1, destination + "\\") == 0);
        RequireConfined(entry.output_path.substr(destination.size() + 1));
        Require(entry.output_path.size() <= kMaxOutputPathBytes);
    }

    const std::vector<std::string> prefixes = FolderChainPrefixes(name, NativeLead);
    for (const std::string& prefix : prefixes) {
        Require(!prefix.empty() && prefix.back() == '\\');
        Require(prefix.size() <= name.size() + 1);
        Require(prefix.compare(0, prefix.size() - 1, name, 0, prefix.size() - 1) == 0);
    }
    return 0;
}
