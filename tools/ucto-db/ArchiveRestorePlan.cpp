/*
 * Checks a whole archive without unpacking it and returns the plan the writing pass must follow.
 * planRestore walks the headers once: each member goes through entryPath and checkEntry, is tested
 * for duplicates and free space, and joins the plan in archive order. The manifest has to come
 * last; only its text is read, and once the archive has ended it is compared with the members in
 * both directions. The helpers are shared with the second pass, so both passes derive paths,
 * ownership and refusals the same way.
 */
#include "ArchiveRestorePlan.h"

#include <set>

namespace dbtools::archive {

namespace {

// Caps the buffer that planRestore allocates from the size a header declares: 64 * 1024 * 1024 =
// 67,108,864 bytes.
constexpr std::size_t kManifestLimit = 64u << 20;

}  // namespace

// A file stored as 04755 comes back as 0755, a directory stored as 03775 as 02775. The second pass
// compares this result with the plan, so the masking must stay the same for both.
Ownership restoredOwnership(archive_entry* e) {
    const mode_t keep = archive_entry_filetype(e) == AE_IFDIR ? 02777 : 0777;
    return {static_cast<uid_t>(archive_entry_uid(e)), static_cast<gid_t>(archive_entry_gid(e)),
            static_cast<mode_t>(archive_entry_perm(e) & keep)};
}

std::string damaged(struct archive* a) {
    const char* why = archive_error_string(a);
    return std::string("damaged archive: ") + (why ? why : "unreadable");
}

// The raw name serves only when libarchive has no UTF-8 form; with neither, the path is empty and
// checkEntry refuses it. One trailing slash is dropped, so "a/" becomes "a", while "a//" keeps an
// empty component and is refused too.
std::string entryPath(archive_entry* e) {
    const char* utf8 = archive_entry_pathname_utf8(e);
    std::string path = utf8 ? utf8 : (archive_entry_pathname(e) ? archive_entry_pathname(e) : "");
    if (archive_entry_filetype(e) == AE_IFDIR && !path.empty() && path.back() == '/') path.pop_back();
    return path;
}

void checkEntry(archive_entry* e, const std::string& path) {
    if (!isSafeRelativePath(path))
        throw ArchiveError("damaged archive: the path \"" + path.substr(0, 200) + "\" is not allowed");
    // Hard links are asked for separately because an entry can carry a link target whatever its
    // file type says.
    if (archive_entry_hardlink(e) || archive_entry_symlink(e) ||
        (archive_entry_filetype(e) != AE_IFDIR && archive_entry_filetype(e) != AE_IFREG))
        throw ArchiveError("damaged archive: \"" + path + "\" is a link or a special file, which a backup never holds");
    // Looks at every component, so a file inside a folder with such a name is refused as well.
    if (!sqliteCompanionComponent(path).empty())
        throw ArchiveError("damaged archive: \"" + path +
                           "\" is named as a journal of SQLite (-journal, -wal, -shm or a super-journal), which a "
                           "backup never holds");
    if (archive_entry_sparse_count(e) > 0)
        throw ArchiveError("damaged archive: " + path + " has holes, which a backup never writes");
}

RestorePlan planRestore(struct archive* in, const std::string& archiveName, std::uint64_t spaceFree,
                        Progress& progress) {
    RestorePlan plan;
    std::set<std::string> paths;
    bool manifestSeen = false;
    std::uint64_t consumed = 0;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(in, &e);  // skips the data of the member before
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            // A failure before the first member suggests a file of another kind, so the message
            // names the file; later failures are reported as damage.
            if (plan.members.empty() && !manifestSeen)
                throw ArchiveError("the file " + archiveName + " is not an archive of ucto-db backup (" + damaged(in) +
                                   ")");
            throw ArchiveError(damaged(in));
        }
        if (manifestSeen)
            throw ArchiveError(std::string("damaged archive: entries follow its manifest ") + kManifestName);
        const std::string path = entryPath(e);
        checkEntry(e, path);
        const bool directory = archive_entry_filetype(e) == AE_IFDIR;
        // A negative size counts as 0 instead of wrapping to a huge unsigned number.
        const std::uint64_t size = directory ? 0 : std::uint64_t(std::max<la_int64_t>(archive_entry_size(e), 0));
        if (path == kManifestName) {
            manifestSeen = true;
            // Must precede the resize, which trusts the declared size.
            if (directory || size > kManifestLimit)
                throw ArchiveError("damaged archive: its manifest is no small text file");
            plan.manifestText.resize(std::size_t(size));
            if (archive_read_data(in, plan.manifestText.data(), plan.manifestText.size()) !=
                la_ssize_t(plan.manifestText.size()))
                throw ArchiveError(damaged(in));
            // The manifest stays out of members, paths and bytes, so it must not list itself.
            continue;
        }
        if (!paths.insert(path).second) throw ArchiveError("damaged archive: it holds " + path + " twice");
        // Refused on the header's word, before the data behind it is read.
        if (size > spaceFree - plan.bytes)
            throw ArchiveError("the archive unpacks to more than the " + std::to_string(spaceFree) +
                               " bytes free for the target (at " + path + ")");
        // The check above keeps plan.bytes at or below spaceFree, so its subtraction cannot wrap:
        // with 100 bytes free and 70 planned, a 40-byte file exceeds the remaining 30.
        plan.bytes += size;
        plan.members.push_back({path, directory, size, restoredOwnership(e)});
        // Counts compressed bytes taken from the file, the unit in which the caller set the
        // progress total.
        const std::uint64_t now = std::uint64_t(archive_filter_bytes(in, -1));
        progress.advance(now - consumed);
        consumed = now;
    }
    if (!manifestSeen)
        throw ArchiveError(std::string("damaged archive: it ends without its manifest ") + kManifestName +
                           " (incomplete copy?)");
    plan.manifest = parseManifest(plan.manifestText);
    for (const auto& m : plan.members) {
        const auto it = plan.manifest.find(m.path);
        if (it == plan.manifest.end()) throw ArchiveError("damaged archive: " + m.path + " is not in its manifest");
        if (it->second.directory != m.directory)
            throw ArchiveError("damaged archive: " + m.path + " is a " + (m.directory ? "directory" : "file") +
                               ", its manifest lists a " + (m.directory ? "file" : "directory"));
        if (it->second.size != m.size)
            throw ArchiveError("damaged archive: " + m.path + " holds " + std::to_string(m.size) +
                               " bytes, its manifest says " + std::to_string(it->second.size));
    }
    // The loop above finds members the manifest lacks; this one finds lines whose member is gone.
    for (const auto& [path, item] : plan.manifest)
        if (!paths.count(path)) throw ArchiveError("damaged archive: its manifest lists " + path + ", which it lacks");
    return plan;
}

}  // namespace dbtools::archive
