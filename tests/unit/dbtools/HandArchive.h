#pragma once
// Archives made by hand, as a hostile or broken tool would write them: tar entries of any kind
// through libarchive's writer, compressed with zstd, and a manifest line by line.
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace handarchive {

struct HandEntry {
    HandEntry(std::string p, mode_t t = AE_IFREG, std::string c = "", std::string l = "", bool hl = false)
        : path(std::move(p)), type(t), content(std::move(c)), link(std::move(l)), hardlink(hl) {}
    // A file of `bytes` zero bytes, streamed into the archive (never held in memory or on disk).
    static HandEntry zeros(std::string path, std::uint64_t bytes);
    // A file header that declares `bytes`, with the archive cut off right after it.
    static HandEntry cutAfterHeader(std::string path, std::uint64_t bytes);

    std::string path;
    mode_t type;
    std::string content;
    std::string link;  // symlink or hardlink target
    bool hardlink;
    std::uint64_t zeroBytes = 0;
    bool cut = false;
};

// Writes entries as a pax tar compressed with zstd.
void writeTarZst(const std::filesystem::path& file, const std::vector<HandEntry>& entries);

struct ManifestFile {
    std::string path, content;
};

// The manifest as a backup writes it for these files (checksum and size) and directories.
HandEntry manifest(const std::vector<ManifestFile>& files, const std::vector<std::string>& directories = {"COMMON"});

// SHA-256 of bytes, by the coreutils tool (independent of the code under test).
std::string sha256Hex(const std::string& bytes);

}  // namespace handarchive
