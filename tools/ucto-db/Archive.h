#pragma once
// Backup and restore of a data version as one archive file of our own format (docs/ucto-db.md):
//
//   ucto-backup 1\n
//   D <path>\n                          a directory
//   F <size> <crc32> <path>\n<bytes>\n  a file: size in bytes (decimal), CRC-32 (IEEE, 8 hex digits)
//   END <files> <bytes>\n               the end, with the number of files and of content bytes
//
// Paths are relative to the data-version directory, UTF-8, with "/" between components, and
// every component a valid Windows name, so a restore can never write outside its target.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Progress.h"

namespace dbtools {

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ArchiveSummary {
    std::uint64_t directories = 0, files = 0, bytes = 0;
    std::vector<std::string> skipped; // entries left out: links and names no program could use
};

// Writes the archive of a data-version directory. Refuses (ArchiveError) while any dictionary
// of the version is in use, and holds every dictionary locked while it copies, so that no
// program connects meanwhile and the copy is consistent. The archive appears only when
// complete; an existing archive is never replaced.
ArchiveSummary backupVersion(const std::filesystem::path& versionDir, const std::filesystem::path& archive,
                             Progress& progress);

// Restores an archive into targetDir, which must be missing or empty. Checks every size and
// checksum; on any failure removes what it wrote and raises ArchiveError.
ArchiveSummary restoreVersion(const std::filesystem::path& archive, const std::filesystem::path& targetDir,
                              Progress& progress);

// CRC-32 (IEEE 802.3, as zip and PNG use it), continued from a previous value (0 to start).
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t n);

}  // namespace dbtools
