#pragma once
// Backup and restore of a data version as a standard compressed tar archive (.tar.zst, written
// and read by libarchive), so that `tar --zstd -tvf` lists a backup and any tar restores it:
//
//   <dir>/                 every directory, parents first, names in byte order
//   <dir>/<file>           every regular file
//   SHA256SUMS             last: "<SHA-256 hex>  <path>" for every file, as sha256sum writes it,
//                          with "# size <bytes>  <path>" after it and "# directory  <path>"
//                          for every directory (comments to sha256sum)
//
// Paths are relative to the data-version directory, UTF-8, with "/" between components, and
// every component a valid Windows name, so a restore can never write outside its target. No
// link, special file or file SQLite keeps beside a database (journals, -wal, -shm) is ever in
// an archive.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Progress.h"

namespace dbtools {

class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An entry of the data version a backup left out, and why.
struct LeftOut {
    std::string path;    // relative, with "/"
    std::string reason;  // "a link", "a special file", ...
};

struct ArchiveSummary {
    std::uint64_t directories = 0, files = 0, bytes = 0;
    std::vector<LeftOut> skipped;  // entries a backup left out
};

// The manifest's name inside the archive.
inline constexpr const char* kManifestName = "SHA256SUMS";

// Writes the archive of a data-version directory. Refuses (ArchiveError) while any dictionary
// of the version is in use, and holds every dictionary locked while it copies, so that no
// program connects meanwhile and the copy is consistent. The archive appears only when
// complete; an existing archive is never replaced. Links, special files, names no program could
// use and SQLite's journals are left out and listed in the summary.
ArchiveSummary backupVersion(const std::filesystem::path& versionDir, const std::filesystem::path& archive,
                             Progress& progress);

// Restores an archive into targetDir, which must be missing or empty. A first pass over the
// headers refuses, before anything is written: links, special files, paths that could leave the
// target, names of SQLite's journals, and members the manifest does not list with their kind
// and size (so an archive cannot unpack to more than its manifest says). The second pass
// writes what the first accepted and checks every file against the manifest; on any failure
// it removes what it wrote and raises ArchiveError.
ArchiveSummary restoreVersion(const std::filesystem::path& archive, const std::filesystem::path& targetDir,
                              Progress& progress);
// The same, calling betweenPasses after the first pass: the seam through which a test changes
// the archive under a running restore.
ArchiveSummary restoreVersion(const std::filesystem::path& archive, const std::filesystem::path& targetDir,
                              Progress& progress, const std::function<void()>& betweenPasses);

}  // namespace dbtools
