// ucto-db restore: a .tar.zst backup into an empty directory, in two passes over one open
// descriptor. The first reads only the headers and the manifest and refuses a hostile or
// damaged archive before anything is written; the second writes, through libarchive's secure
// extraction, exactly the members the first accepted, and checks every file against its
// SHA-256.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "ArchiveParts.h"
#include "ArchiveRestorePlan.h"
#include "platform/FileOwnership.h"

namespace fs = std::filesystem;

namespace dbtools {

using archive::Fd;

namespace {

// Removes what a failed restore wrote: the target was missing or empty before.
struct RestoreCleanup {
    fs::path target;
    bool armed = false;  // only once the target is known to be new or empty
    bool createdTarget = false;
    bool done = false;
    ~RestoreCleanup() {
        if (!armed || done) return;
        std::error_code ec;
        if (createdTarget) {
            fs::remove_all(target, ec);
            return;
        }
        for (fs::directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code ec2;
            fs::remove_all(it->path(), ec2);  // removes links themselves, never what they point to
        }
    }
};

// The working directory for the extraction: libarchive's secure flags refuse absolute paths,
// so entries are written relative to the target. Restored on every way out.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& dir) : old_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        Fd target(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (old_.fd < 0 || target.fd < 0 || ::fchdir(target.fd) != 0)
            throw ArchiveError("cannot enter the target " + dir.string());
    }
    ~WorkingDirectory() {
        if (::fchdir(old_.fd) != 0) {
            // Nothing sensible remains to be done; the paths of the caller are absolute.
        }
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    Fd old_;
};

// A tar.zst reader over the archive's descriptor, from its first byte.
struct TarReader {
    struct archive* in = archive_read_new();
    TarReader(int fd, const fs::path& name) {
        archive_read_support_filter_zstd(in);
        archive_read_support_format_tar(in);
        if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(in, fd, 1 << 16) != ARCHIVE_OK) {
            const std::string why = archive_error_string(in) ? archive_error_string(in) : std::strerror(errno);
            archive_read_free(in);  // the destructor does not run for a constructor that throws
            throw ArchiveError("cannot read the archive " + name.string() + ": " + why);
        }
    }
    ~TarReader() { archive_read_free(in); }
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;
};

struct DiskWriter {
    struct archive* out = archive_write_disk_new();
    DiskWriter() {
        archive_write_disk_set_options(out, ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_NO_OVERWRITE |
                                                ARCHIVE_EXTRACT_TIME);
    }
    ~DiskWriter() { archive_write_free(out); }
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;
};

// Bytes free on the file system that will hold the target (its nearest existing ancestor).
std::uint64_t spaceFreeFor(fs::path dir) {
    std::error_code ec;
    while (!fs::exists(fs::symlink_status(dir, ec)) && dir.has_relative_path()) dir = dir.parent_path();
    struct statvfs v {};
    if (::statvfs(dir.c_str(), &v) != 0) return std::numeric_limits<std::uint64_t>::max();  // the writes will tell
    return std::uint64_t(v.f_bavail) * std::uint64_t(v.f_frsize);
}

// Gives the first `count` members the owners, groups and modes the archive stores for them
// (the owner only when run as root; see FileOwnership.h), the contents of a folder before the
// folder itself, so that a folder closed to its owner is closed last.
void giveOwnership(const std::vector<archive::PlannedMember>& members, std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        const archive::PlannedMember& m = members[i];
        Fd fd(::open(m.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (m.directory ? O_DIRECTORY : 0)));
        if (fd.fd < 0 || !plat::ownership::apply(fd.fd, {m.owner.uid, m.owner.gid, m.owner.mode}))
            throw ArchiveError("cannot give " + m.path + " its owner and mode: " + std::strerror(errno));
    }
}

// A target the restore made takes owner, group and mode from the folder it lies in.
void giveFolderOwnership(const fs::path& absTarget) {
    fs::path abs = absTarget.lexically_normal();
    if (abs.has_relative_path() && abs.filename().empty()) abs = abs.parent_path();
    const fs::path parent = abs.parent_path();
    Fd dir(::open(abs.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY));
    struct stat st {};
    if (dir.fd < 0 || ::stat(parent.c_str(), &st) != 0 ||
        !plat::ownership::apply(dir.fd, plat::ownership::inheritedFrom(st, true)))
        throw ArchiveError("cannot give " + abs.string() + " its owner and mode: " + std::strerror(errno));
}

}  // namespace

ArchiveSummary restoreVersion(const fs::path& archivePath, const fs::path& targetDir, Progress& progress) {
    return restoreVersion(archivePath, targetDir, progress, {});
}

ArchiveSummary restoreVersion(const fs::path& archivePath, const fs::path& targetDir, Progress& progress,
                              const std::function<void()>& betweenPasses) {
    std::error_code ec;
    const fs::path target = fs::absolute(targetDir, ec);
    const auto status = fs::symlink_status(targetDir, ec);
    const bool targetExists = fs::exists(status);
    if (targetExists) {
        if (!fs::is_directory(status)) throw ArchiveError("the target " + targetDir.string() + " is not a directory");
        if (!fs::is_empty(targetDir, ec) || ec)
            throw ArchiveError("the target " + targetDir.string() +
                               " is not empty; restore only into an empty or new directory");
    }

    // One descriptor for both passes, so that both read the same file; never blocks on a FIFO.
    Fd archiveFd(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (archiveFd.fd < 0)
        throw ArchiveError("cannot read the archive " + archivePath.string() + ": " + std::strerror(errno));
    if (::fstat(archiveFd.fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw ArchiveError("the archive " + archivePath.string() + " is not a regular file");
    progress.start("restore", 2 * std::uint64_t(st.st_size), "bytes");

    archive::RestorePlan plan;
    {
        TarReader reader(archiveFd.fd, archivePath);
        plan = archive::planRestore(reader.in, archivePath.string(), spaceFreeFor(target), progress);
    }
    if (betweenPasses) betweenPasses();
    const auto changed = [&archivePath] {
        return ArchiveError("the archive " + archivePath.string() + " changed while it was restored");
    };

    RestoreCleanup cleanup{target};
    if (!targetExists) {
        if (!fs::create_directories(targetDir, ec) || ec)
            throw ArchiveError("cannot create the target " + targetDir.string());
        cleanup.createdTarget = true;
    }
    cleanup.armed = true;

    TarReader reader(archiveFd.fd, archivePath);
    DiskWriter disk;
    const WorkingDirectory inTarget(targetDir);
    ArchiveSummary summary;
    std::vector<std::string> writtenFiles;
    std::size_t next = 0;  // the member of the plan the next header must be
    bool manifestSeen = false;
    std::uint64_t consumed = 0;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(reader.in, &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) throw ArchiveError(archive::damaged(reader.in));
        if (manifestSeen) throw changed();
        const std::string path = archive::entryPath(e);
        if (path == kManifestName) {
            // Read again only to be sure it is the manifest the first pass checked.
            std::string text(plan.manifestText.size() + 1, '\0');
            const la_ssize_t n = archive_read_data(reader.in, text.data(), text.size());
            if (archive_entry_filetype(e) != AE_IFREG || next != plan.members.size() ||
                n != la_ssize_t(plan.manifestText.size()) || text.compare(0, std::size_t(n), plan.manifestText) != 0)
                throw changed();
            manifestSeen = true;
            continue;
        }
        const bool directory = archive_entry_filetype(e) == AE_IFDIR;
        if (next >= plan.members.size() || plan.members[next].path != path ||
            plan.members[next].directory != directory ||
            (!directory && std::uint64_t(archive_entry_size(e)) != plan.members[next].size) ||
            !(archive::restoredOwnership(e) == plan.members[next].owner))
            throw changed();
        archive::checkEntry(e, path);  // as the first pass did; the entry matches its plan
        const std::uint64_t declared = plan.members[next++].size;
        // Private while written; the owners and modes of the data follow once all is in place.
        archive_entry_set_perm(e, directory ? 0700 : 0600);
        if (archive_write_header(disk.out, e) != ARCHIVE_OK) {
            const char* why = archive_error_string(disk.out);
            throw ArchiveError("cannot restore " + path + (why ? std::string(": ") + why : std::string()));
        }
        if (directory) {
            ++summary.directories;
        } else {
            archive::Sha256Stream sha;
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            std::uint64_t bytes = 0;
            for (;;) {
                const int d = archive_read_data_block(reader.in, &block, &size, &offset);
                if (d == ARCHIVE_EOF) break;
                if (d != ARCHIVE_OK) throw ArchiveError(archive::damaged(reader.in));
                if (offset != la_int64_t(bytes))
                    throw ArchiveError("damaged archive: " + path + " has holes, which a backup never writes");
                if (size > declared - bytes) throw changed();  // never more than the first pass accepted
                sha.add(block, size);
                if (archive_write_data_block(disk.out, block, size, offset) != ARCHIVE_OK)
                    throw ArchiveError("cannot write " + path + ": " + archive_error_string(disk.out));
                bytes += size;
            }
            if (bytes != declared) throw changed();
            if (sha.hex() != plan.manifest.at(path).sha256)
                throw ArchiveError("damaged archive: the checksum of " + path + " does not match");
            writtenFiles.push_back(path);
            ++summary.files;
            summary.bytes += bytes;
        }
        if (archive_write_finish_entry(disk.out) != ARCHIVE_OK)
            throw ArchiveError("cannot write " + path + ": " + archive_error_string(disk.out));
        const std::uint64_t now = std::uint64_t(archive_filter_bytes(reader.in, -1));
        progress.advance(now - consumed);
        consumed = now;
    }
    if (!manifestSeen) throw changed();
    // libarchive gives the folders their modes at its close: ours come after that.
    if (archive_write_close(disk.out) != ARCHIVE_OK)
        throw ArchiveError(std::string("cannot restore: ") + archive_error_string(disk.out));
    giveOwnership(plan.members, next);
    if (cleanup.createdTarget) giveFolderOwnership(target);
    for (const auto& path : writtenFiles) {
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.fd < 0 || ::fsync(fd.fd) != 0) throw ArchiveError("cannot write " + path);
    }
    progress.finish();
    cleanup.done = true;
    return summary;
}

}  // namespace dbtools
