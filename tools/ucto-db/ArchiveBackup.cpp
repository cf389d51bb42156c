// ucto-db backup: the data version as .tar.zst through libarchive, with a SHA-256 manifest.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "ArchiveParts.h"
#include "platform/FileOwnership.h"
#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace dbtools {

using archive::Fd;

namespace {

constexpr std::size_t kChunk = 1 << 20;

bool endsWithAdd(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".add";
}

struct Entry {
    bool directory = false;
    fs::path host;
    std::string rel;  // with "/"
};

// Why an entry of the version stays out of the archive, or "" when it goes in.
std::string leftOutReason(const fs::file_status& status, const std::string& name) {
    if (fs::is_symlink(status)) return "a link";
    if (!fs::is_directory(status) && !fs::is_regular_file(status)) return "a special file";
    if (!plat::isValidWindowsName(name)) return "a name no program could use";
    if (archive::isSqliteCompanionName(name)) return "a journal of SQLite, which belongs to a running program";
    return "";
}

// The entries below root in a stable order (byte order of names, parents first). Links are
// never followed; they, special files, journals and names no program could use are left out
// and listed.
void collect(const fs::path& dir, const std::string& relDir, std::vector<Entry>& out, std::vector<LeftOut>& skipped) {
    std::vector<fs::directory_entry> items;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
    if (ec) throw ArchiveError("cannot list " + dir.string() + ": " + ec.message());
    std::sort(items.begin(), items.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename() < b.path().filename();
    });
    for (const auto& item : items) {
        const std::string name = item.path().filename().string();
        const std::string rel = relDir.empty() ? name : relDir + "/" + name;
        const auto status = item.symlink_status(ec);
        const std::string reason = ec ? "unreadable" : leftOutReason(status, name);
        if (!reason.empty()) {
            skipped.push_back({rel, reason});
            continue;
        }
        if (rel == kManifestName)
            throw ArchiveError(std::string("the data version holds a file named ") + kManifestName +
                               ", the name of the archive's manifest; move it aside first");
        out.push_back({fs::is_directory(status), item.path(), rel});
        if (fs::is_directory(status)) collect(item.path(), rel, out, skipped);
    }
}

// Exclusive, non-blocking locks on every dictionary of the version: the same test the
// programs' in-use check makes, held for the whole copy.
std::vector<Fd> lockDictionaries(const std::vector<Entry>& entries) {
    std::vector<Fd> held;
    for (const auto& e : entries) {
        if (e.directory || !endsWithAdd(e.rel)) continue;
        Fd fd(::open(e.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
        if (fd.fd < 0) throw ArchiveError("cannot open the dictionary " + e.rel + " to secure it");
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0)
            throw ArchiveError("the dictionary " + e.rel +
                               " is in use (a program works with the data); try again when it has ended");
        held.push_back(std::move(fd));
    }
    return held;
}

bool isInside(const fs::path& candidate, const fs::path& dir) {
    auto c = candidate.lexically_normal(), d = dir.lexically_normal();
    auto ci = c.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++ci) {
        if (di->empty()) continue;  // a trailing separator
        if (ci == c.end() || *ci != *di) return false;
    }
    return true;
}

// A tar.zst archive being written to a descriptor.
class TarWriter {
public:
    TarWriter(int fd, const std::string& name) : a_(archive_write_new()), entry_(archive_entry_new()), name_(name) {
        if (!a_ || !entry_ || archive_write_add_filter_zstd(a_) != ARCHIVE_OK ||
            archive_write_set_format_pax_restricted(a_) != ARCHIVE_OK || archive_write_open_fd(a_, fd) != ARCHIVE_OK)
            fail();
    }
    ~TarWriter() {
        archive_entry_free(entry_);
        if (!closed_) archive_write_fail(a_);  // after a failure nothing more is written
        archive_write_free(a_);
    }
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    // Owners by number only: a restore gives back the owners of the data, whatever names the
    // machine that restores gives them.
    void header(const std::string& rel, mode_t type, mode_t perm, std::int64_t size, time_t mtime, uid_t uid = 0,
                gid_t gid = 0) {
        archive_entry_clear(entry_);
        archive_entry_set_pathname_utf8(entry_, rel.c_str());
        archive_entry_set_filetype(entry_, type);
        archive_entry_set_perm(entry_, perm);
        archive_entry_set_uid(entry_, uid);
        archive_entry_set_gid(entry_, gid);
        archive_entry_set_size(entry_, size);
        archive_entry_set_mtime(entry_, mtime, 0);
        if (archive_write_header(a_, entry_) != ARCHIVE_OK) fail();
    }
    void data(const void* bytes, std::size_t n) {
        if (n && archive_write_data(a_, bytes, n) != la_ssize_t(n)) fail();
    }
    void close() {
        if (archive_write_close(a_) != ARCHIVE_OK) fail();
        closed_ = true;
    }

private:
    [[noreturn]] void fail() {
        const char* why = a_ ? archive_error_string(a_) : nullptr;
        throw ArchiveError("cannot write " + name_ + (why ? std::string(": ") + why : std::string()));
    }
    struct archive* a_;
    archive_entry* entry_;
    std::string name_;
    bool closed_ = false;
};

}  // namespace

ArchiveSummary backupVersion(const fs::path& versionDir, const fs::path& archivePath, Progress& progress) {
    std::error_code ec;
    if (!fs::is_directory(versionDir, ec))
        throw ArchiveError("the data version directory " + versionDir.string() + " does not exist");
    const fs::path absArchive = fs::absolute(archivePath, ec);
    if (isInside(absArchive, fs::absolute(versionDir, ec)))
        throw ArchiveError("the archive must not lie inside the data version directory");
    if (fs::exists(fs::symlink_status(archivePath, ec)))
        throw ArchiveError("the archive " + archivePath.string() + " already exists");

    ArchiveSummary summary;
    std::vector<Entry> entries;
    collect(versionDir, "", entries, summary.skipped);
    const auto locks = lockDictionaries(entries);

    std::uint64_t total = 0;
    for (const auto& e : entries)
        if (!e.directory) total += fs::file_size(e.host, ec);

    const fs::path part = absArchive.string() + ".part";
    struct PartCleanup {
        fs::path path;
        bool armed = false;
        ~PartCleanup() {
            std::error_code ec;
            if (armed) fs::remove(path, ec);
        }
    } cleanup{part};
    // Never replaces a file; readable by its maker alone, as the private data it holds.
    Fd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.fd < 0) {
        if (errno == EEXIST) throw ArchiveError("a half-written archive " + part.string() + " is in the way");
        throw ArchiveError("cannot create " + part.string());
    }
    cleanup.armed = true;
    TarWriter tar(out.fd, archivePath.string());
    archive::Manifest manifest;
    mode_t archiveMode = 0600;  // no more open than the tightest file of the data
    progress.start("backup", total, "bytes");
    std::vector<char> buf(kChunk);
    for (const auto& e : entries) {
        Fd in(::open(e.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        if (in.fd < 0 || ::fstat(in.fd, &st) != 0) throw ArchiveError("cannot read " + e.rel);
        if (e.directory) {
            if (!S_ISDIR(st.st_mode)) throw ArchiveError("the directory " + e.rel + " changed while it was copied");
            tar.header(e.rel, AE_IFDIR, st.st_mode & 07777, 0, st.st_mtime, st.st_uid, st.st_gid);
            manifest[e.rel].directory = true;
            ++summary.directories;
            continue;
        }
        if (!S_ISREG(st.st_mode)) throw ArchiveError("the file " + e.rel + " changed while it was copied");
        // The size goes into the header first; a file that then gives more or fewer bytes
        // changed under us (the dictionaries are locked, so that is someone else's fault).
        tar.header(e.rel, AE_IFREG, st.st_mode & 07777, st.st_size, st.st_mtime, st.st_uid, st.st_gid);
        archiveMode &= st.st_mode;
        archive::Sha256Stream sha;
        std::uint64_t left = std::uint64_t(st.st_size);
        for (;;) {
            const ssize_t n = ::read(in.fd, buf.data(), buf.size());
            if (n < 0) throw ArchiveError("cannot read " + e.rel);
            if (n == 0) break;
            if (std::uint64_t(n) > left) throw ArchiveError("the file " + e.rel + " changed while it was copied");
            sha.add(buf.data(), std::size_t(n));
            tar.data(buf.data(), std::size_t(n));
            left -= std::uint64_t(n);
            progress.advance(std::uint64_t(n));
        }
        if (left != 0) throw ArchiveError("the file " + e.rel + " changed while it was copied");
        manifest[e.rel] = {false, sha.hex(), std::uint64_t(st.st_size)};
        ++summary.files;
        summary.bytes += std::uint64_t(st.st_size);
    }
    const std::string manifestText = archive::formatManifest(manifest);
    tar.header(kManifestName, AE_IFREG, 0644, std::int64_t(manifestText.size()), ::time(nullptr));
    tar.data(manifestText.data(), manifestText.size());
    tar.close();
    if (!plat::ownership::apply(out.fd, {uid_t(-1), gid_t(-1), archiveMode}) || ::fsync(out.fd) != 0)
        throw ArchiveError("cannot write " + part.string());
    progress.finish();
    // link() refuses an existing name, so an archive made meanwhile by someone else survives.
    if (::link(part.c_str(), absArchive.c_str()) != 0)
        throw ArchiveError("cannot create " + archivePath.string() + " (it may exist already)");
    return summary;
}

}  // namespace dbtools
