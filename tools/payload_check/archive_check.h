// Decides whether a client archive installs exactly as packed, with the
// installer's own rules, before the build embeds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::payload_check {

// How unflagged names that are not plain ASCII are to be read.
enum class NameEncoding {
    kUnstated,  // code page 936, unless they are also valid UTF-8: then ask
    kCodePage,  // code page 936, as the installer reads unflagged names
    kUtf8,      // UTF-8: the embedded copy gets the UTF-8 flag on them
};

// The largest client archive the build embeds. The installer is a 32-bit
// program that maps its whole image, archive included, into the 2 GB of
// address space Windows gives it, beside the system's libraries, its heap
// and the views it unpacks through (measured under Wine: README,
// "Extraction and large payloads").
constexpr std::uint64_t kLargestArchiveBytes = std::uint64_t{1} << 30;

struct Verdict {
    bool accepted = false;
    std::string entry;                  // the refused entry's name, UTF-8 where it can be read
    std::string reason;                 // what is wrong and what to do
    std::vector<std::uint8_t> archive;  // the bytes to embed, when accepted
    int entries = 0;
    int marked_utf8 = 0;  // entries given the UTF-8 flag
};

// `install_root` is the drive-relative install root in the code page
// (":\Velmora商城"), `written_under` the drive-relative folder the
// installer unpacks into (the new tree in its staging folder, longer than
// the root); names are measured under "X" followed by `written_under`, the
// place the installer's own limits apply to.
Verdict CheckArchive(const std::string& path, NameEncoding encoding,
                     const std::string& install_root, const std::string& written_under);

}  // namespace velmora::payload_check
