#pragma once
// The first pass of a restore: every header of the archive, with the data of its members
// skipped and only the manifest read, checked against that manifest before anything is
// written. The second pass writes exactly the members this pass accepted.
#include <archive.h>
#include <archive_entry.h>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ArchiveParts.h"
#include "Progress.h"

namespace dbtools::archive {

// The owner, group and mode a member is restored with: the archive's, without the bits no data
// file needs (setuid, sticky; setgid kept on a folder only).
struct Ownership {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    bool operator==(const Ownership&) const = default;
};
Ownership restoredOwnership(archive_entry* e);

struct PlannedMember {
    std::string path;
    bool directory = false;
    std::uint64_t size = 0;
    Ownership owner;  // as the restore gives it
};

struct RestorePlan {
    std::vector<PlannedMember> members;  // in archive order, without the manifest
    std::string manifestText;
    Manifest manifest;
    std::uint64_t bytes = 0;  // of all files together
};

// "damaged archive: " and libarchive's reason.
std::string damaged(struct archive* a);

// The path of an entry as a backup writes it (a directory without its trailing "/").
std::string entryPath(archive_entry* e);

// Refuses (ArchiveError) an entry a backup never writes: a path that is not a relative path of
// valid Windows names, a link or a special file, a name SQLite gives its journals, a file with
// holes.
void checkEntry(archive_entry* e, const std::string& path);

// Reads the archive opened in `in` to its end and refuses (ArchiveError): every entry
// checkEntry refuses, a path given twice, files larger than `spaceFree` bytes together (as soon
// as their headers say so), an archive whose last member is not its manifest, every member the
// manifest does not list with the same kind and size, and every manifest line without its
// member. Writes nothing.
RestorePlan planRestore(struct archive* in, const std::string& archiveName, std::uint64_t spaceFree,
                        Progress& progress);

}  // namespace dbtools::archive
