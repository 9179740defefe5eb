// Usage: payload_check [--name-encoding cp936|utf-8] [--out COPY] ARCHIVE
//          Exit 0 when every entry installs exactly as packed (and COPY,
//          when given, holds the bytes to embed); otherwise one line naming
//          the first refused entry (or the size limit the archive exceeds),
//          what is wrong and what to do, exit 1.
//        payload_check --code-page-table
//          Every code page conversion the rules may make, one per line, to
//          compare with the installer's (Windows) conversions.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "flow/install_layout.h"
#include "payload/ansi_codec.h"
#include "tools/payload_check/archive_check.h"
#include "tools/payload_check/code_page_table.h"

namespace {

using velmora::payload_check::NameEncoding;

int Usage() {
    std::fprintf(stderr,
                 "usage: payload_check [--name-encoding cp936|utf-8] [--out COPY] ARCHIVE\n"
                 "       payload_check --code-page-table\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    NameEncoding encoding = NameEncoding::kUnstated;
    std::string out, archive;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--code-page-table" && argc == 2)
            return velmora::payload_check::PrintCodePageTable();
        if (arg == "--name-encoding" && i + 1 < argc) {
            const std::string value = argv[++i];
            if (value == "cp936" || value == "gbk") {
                encoding = NameEncoding::kCodePage;
            } else if (value == "utf-8" || value == "utf8") {
                encoding = NameEncoding::kUtf8;
            } else if (!value.empty()) {
                return Usage();
            }
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (archive.empty() && arg.compare(0, 2, "--") != 0) {
            archive = arg;
        } else {
            return Usage();
        }
    }
    if (archive.empty()) return Usage();

    // The install root and the folder the installer unpacks into, as the
    // installer spells them, in the code page.
    const auto in_code_page = [](const char* utf8) -> std::optional<std::string> {
        const auto wide = velmora::zip::DecodeUtf8(utf8);
        return wide ? velmora::zip::SystemAnsiCodec().to_ansi(*wide) : std::nullopt;
    };
    const auto root = in_code_page(velmora::kInstallRoot);
    const auto written_under = in_code_page(velmora::kStagedTreeForChecks);
    if (!root || !written_under) {
        std::fprintf(stderr, "payload_check: no code page 936 conversion on this machine\n");
        return 2;
    }
    // Refused before anything is read: the check holds the archive in
    // memory, and the installer could not carry it anyway.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(archive, error);
    if (!error && size > velmora::payload_check::kLargestArchiveBytes) {
        std::fprintf(stderr,
                     "payload refused: the archive is %ju bytes, above the limit of %ju bytes "
                     "(1 GiB) that the 32-bit installer can carry in its image; split the "
                     "client or ship its largest files apart\n",
                     size, static_cast<std::uintmax_t>(velmora::payload_check::kLargestArchiveBytes));
        return 1;
    }
    const velmora::payload_check::Verdict verdict =
        velmora::payload_check::CheckArchive(archive, encoding, *root, *written_under);
    if (!verdict.accepted) {
        std::fprintf(stderr, "payload refused: entry %s: %s\n", verdict.entry.c_str(),
                     verdict.reason.c_str());
        return 1;
    }
    if (!out.empty()) {
        const std::string partial = out + ".part";
        {
            std::ofstream copy(partial, std::ios::binary | std::ios::trunc);
            copy.write(reinterpret_cast<const char*>(verdict.archive.data()),
                       static_cast<std::streamsize>(verdict.archive.size()));
            if (!copy) {
                std::fprintf(stderr, "payload_check: cannot write %s\n", partial.c_str());
                return 2;
            }
        }
        if (std::rename(partial.c_str(), out.c_str()) != 0) {
            std::fprintf(stderr, "payload_check: cannot write %s\n", out.c_str());
            return 2;
        }
    }
    if (verdict.marked_utf8 > 0)
        std::printf("payload: %d entries, %d names marked as UTF-8\n", verdict.entries,
                    verdict.marked_utf8);
    return 0;
}
