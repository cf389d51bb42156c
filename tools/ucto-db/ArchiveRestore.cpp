// ucto-db restore: a .tar.zst backup into an empty directory, through libarchive's secure
// extraction and our own checks: only directories and regular files, every path a relative
// path of valid Windows names, every file as its SHA-256 manifest says.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "ArchiveParts.h"

namespace fs = std::filesystem;

namespace dbtools {

using archive::Fd;

namespace {

constexpr std::size_t kManifestLimit = 64u << 20;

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

struct ArchiveHandles {
    struct archive* in = archive_read_new();
    struct archive* out = archive_write_disk_new();
    ~ArchiveHandles() {
        archive_read_free(in);
        archive_write_free(out);
    }
};

std::string damaged(struct archive* a) {
    const char* why = archive_error_string(a);
    return std::string("damaged archive: ") + (why ? why : "unreadable");
}

std::string entryPath(archive_entry* e) {
    const char* utf8 = archive_entry_pathname_utf8(e);
    std::string path = utf8 ? utf8 : (archive_entry_pathname(e) ? archive_entry_pathname(e) : "");
    if (archive_entry_filetype(e) == AE_IFDIR && !path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// Refuses every entry a backup never writes.
void checkEntry(archive_entry* e, const std::string& path) {
    if (!archive::isSafeRelativePath(path))
        throw ArchiveError("damaged archive: the path \"" + path.substr(0, 200) + "\" is not allowed");
    if (archive_entry_hardlink(e) || archive_entry_symlink(e) ||
        (archive_entry_filetype(e) != AE_IFDIR && archive_entry_filetype(e) != AE_IFREG))
        throw ArchiveError("damaged archive: \"" + path + "\" is a link or a special file, which a backup never holds");
}

}  // namespace

ArchiveSummary restoreVersion(const fs::path& archivePath, const fs::path& targetDir, Progress& progress) {
    std::error_code ec;
    RestoreCleanup cleanup{fs::absolute(targetDir, ec)};
    const auto status = fs::symlink_status(targetDir, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) throw ArchiveError("the target " + targetDir.string() + " is not a directory");
        if (!fs::is_empty(targetDir, ec) || ec)
            throw ArchiveError("the target " + targetDir.string() +
                               " is not empty; restore only into an empty or new directory");
    } else {
        if (!fs::create_directories(targetDir, ec) || ec)
            throw ArchiveError("cannot create the target " + targetDir.string());
        cleanup.createdTarget = true;
    }
    cleanup.armed = true;

    ArchiveHandles h;
    archive_read_support_filter_zstd(h.in);
    archive_read_support_format_tar(h.in);
    archive_write_disk_set_options(h.out, ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                              ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_NO_OVERWRITE |
                                              ARCHIVE_EXTRACT_TIME);
    Fd archiveFd(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (archiveFd.fd < 0 || archive_read_open_fd(h.in, archiveFd.fd, 1 << 16) != ARCHIVE_OK)
        throw ArchiveError("cannot read the archive " + archivePath.string() + ": " +
                           (archive_error_string(h.in) ? archive_error_string(h.in) : "no such file"));

    const WorkingDirectory inTarget(targetDir);
    ArchiveSummary summary;
    archive::Manifest found;
    std::string manifestText;
    bool manifestSeen = false;
    // The open archive's size: a relative path names something else inside the target now.
    struct stat archiveStat {};
    progress.start("restore", ::fstat(archiveFd.fd, &archiveStat) == 0 ? std::uint64_t(archiveStat.st_size) : 0,
                   "bytes");
    std::uint64_t consumed = 0;
    std::vector<std::string> writtenFiles;
    for (;;) {
        archive_entry* e = nullptr;
        const int r = archive_read_next_header(h.in, &e);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            if (summary.files + summary.directories == 0 && !manifestSeen)
                throw ArchiveError("the file " + archivePath.string() + " is not an archive of ucto-db backup (" +
                                   damaged(h.in) + ")");
            throw ArchiveError(damaged(h.in));
        }
        if (manifestSeen)
            throw ArchiveError(std::string("damaged archive: entries follow its manifest ") + kManifestName);
        const std::string path = entryPath(e);
        checkEntry(e, path);
        if (path == kManifestName) {
            manifestSeen = true;
            if (archive_entry_filetype(e) != AE_IFREG || archive_entry_size(e) > la_int64_t(kManifestLimit))
                throw ArchiveError("damaged archive: its manifest is no small text file");
            manifestText.resize(std::size_t(archive_entry_size(e)));
            if (archive_read_data(h.in, manifestText.data(), manifestText.size()) != la_ssize_t(manifestText.size()))
                throw ArchiveError(damaged(h.in));
            continue;
        }
        archive_entry_set_perm(e, archive_entry_filetype(e) == AE_IFDIR ? 0755 : 0644);  // never the archive's modes
        if (archive_write_header(h.out, e) != ARCHIVE_OK) {
            const char* why = archive_error_string(h.out);
            throw ArchiveError("cannot restore " + path + (why ? std::string(": ") + why : std::string()));
        }
        if (archive_entry_filetype(e) == AE_IFDIR) {
            ++summary.directories;
        } else {
            archive::Sha256Stream sha;
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            std::uint64_t bytes = 0;
            for (;;) {
                const int d = archive_read_data_block(h.in, &block, &size, &offset);
                if (d == ARCHIVE_EOF) break;
                if (d != ARCHIVE_OK) throw ArchiveError(damaged(h.in));
                if (offset != la_int64_t(bytes))
                    throw ArchiveError("damaged archive: " + path + " has holes, which a backup never writes");
                sha.add(block, size);
                if (archive_write_data_block(h.out, block, size, offset) != ARCHIVE_OK)
                    throw ArchiveError("cannot write " + path + ": " + archive_error_string(h.out));
                bytes += size;
            }
            found[path] = sha.hex();
            writtenFiles.push_back(path);
            ++summary.files;
            summary.bytes += bytes;
        }
        if (archive_write_finish_entry(h.out) != ARCHIVE_OK)
            throw ArchiveError("cannot write " + path + ": " + archive_error_string(h.out));
        const std::uint64_t now = std::uint64_t(archive_filter_bytes(h.in, -1));
        progress.advance(now - consumed);
        consumed = now;
    }
    if (!manifestSeen)
        throw ArchiveError(std::string("damaged archive: it ends without its manifest ") + kManifestName +
                           " (incomplete copy?)");
    const archive::Manifest listed = archive::parseManifest(manifestText);
    for (const auto& [path, hash] : found) {
        const auto it = listed.find(path);
        if (it == listed.end()) throw ArchiveError("damaged archive: " + path + " is not in its manifest");
        if (it->second != hash) throw ArchiveError("damaged archive: the checksum of " + path + " does not match");
    }
    for (const auto& [path, hash] : listed)
        if (!found.count(path)) throw ArchiveError("damaged archive: its manifest lists " + path + ", which it lacks");
    for (const auto& path : writtenFiles) {
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.fd < 0 || ::fsync(fd.fd) != 0) throw ArchiveError("cannot write " + path);
    }
    progress.finish();
    cleanup.done = true;
    return summary;
}

}  // namespace dbtools
