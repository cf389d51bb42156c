#pragma once
// Backup and restore of a data version as a standard compressed tar archive (.tar.zst, written
// and read by libarchive), so that `tar --zstd -tvf` lists a backup and any tar restores it:
//
//   <dir>/                 every directory, parents first, names in byte order
//   <dir>/<file>           every regular file
//   SHA256SUMS             last: "<SHA-256 hex>  <path>" for every file, as sha256sum writes it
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
    std::vector<std::string> skipped;  // entries left out: links and names no program could use
};

// The manifest's name inside the archive.
inline constexpr const char* kManifestName = "SHA256SUMS";

// Writes the archive of a data-version directory. Refuses (ArchiveError) while any dictionary
// of the version is in use, and holds every dictionary locked while it copies, so that no
// program connects meanwhile and the copy is consistent. The archive appears only when
// complete; an existing archive is never replaced.
ArchiveSummary backupVersion(const std::filesystem::path& versionDir, const std::filesystem::path& archive,
                             Progress& progress);

// Restores an archive into targetDir, which must be missing or empty. Refuses links, special
// files and paths that could leave the target; checks every file against the manifest; on any
// failure removes what it wrote and raises ArchiveError.
ArchiveSummary restoreVersion(const std::filesystem::path& archive, const std::filesystem::path& targetDir,
                              Progress& progress);

}  // namespace dbtools
