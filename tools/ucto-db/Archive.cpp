/*
 * Packs a data version directory into one plain, uncompressed stream and unpacks it again. The
 * stream is a magic line, then "D path" lines and "F size crc path" lines, each F line followed by
 * the raw bytes and a newline, and last an "END files bytes" line. A backup collects the entries,
 * locks the dictionaries, writes a ".part" file through Writer and links it to its final name. A
 * restore reads through Reader, checks each path, size and checksum as it goes, and relies on
 * RestoreCleanup to undo a partial result. Both sides report errors by throwing ArchiveError, so
 * cleanup rests on destructors.
 */
#include "Archive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/WinPath.h"

namespace fs = std::filesystem;

namespace dbtools {

namespace {

constexpr const char* kMagic = "ucto-backup 1";
constexpr std::size_t kChunk = 1 << 20;

// The table of the usual reflected CRC-32, built once on first use. Each entry is the effect of
// shifting one byte through the polynomial: for i = 128 seven shifts bring the bit down to 1, and
// the eighth makes the entry 0xEDB88320.
const std::array<std::uint32_t, 256>& crcTable() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Always eight lower-case digits, zero-padded, so 0 gives "00000000". A restore compares this text
// with the header field, so both sides depend on the same spelling. The buffer's ninth byte holds
// the terminating zero.
std::string hex8(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// The case is ignored, so "MAIN.ADD" counts as a dictionary as well; a name of exactly ".add" does
// too.
bool endsWithAdd(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".add";
}

// A descriptor closed on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // The source gives up its descriptor, or its destructor would close the one just moved.
    // lockDictionaries needs this: closing the descriptor would also drop the lock taken through
    // it.
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

struct Entry {
    bool directory = false;
    fs::path host;
    std::string rel; // with "/"
};

// The entries below root in a stable order (byte order of names, parents first). Links are
// never followed; they and names no program could use are left out and listed.
void collect(const fs::path& dir, const std::string& relDir, std::vector<Entry>& out, std::vector<std::string>& skipped) {
    std::vector<fs::directory_entry> items;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
    // A directory that cannot be listed ends the whole backup, while a single entry that cannot be
    // examined is only added to the skipped list below.
    if (ec) throw ArchiveError("cannot list " + dir.string() + ": " + ec.message());
    std::sort(items.begin(), items.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& item : items) {
        const std::string name = item.path().filename().string();
        const std::string rel = relDir.empty() ? name : relDir + "/" + name;
        const auto status = item.symlink_status(ec);
        if (ec || fs::is_symlink(status) || !plat::isValidWindowsName(name) ||
            (!fs::is_directory(status) && !fs::is_regular_file(status))) {
            skipped.push_back(rel);
            continue;
        }
        if (fs::is_directory(status)) {
            // The directory is recorded before the recursion, so its line precedes those of its
            // content: a directory "b" holding "x" beside a file "c" gives b, b/x, c.
            out.push_back({true, item.path(), rel});
            collect(item.path(), rel, out, skipped);
        } else {
            out.push_back({false, item.path(), rel});
        }
    }
}

// Exclusive, non-blocking locks on every dictionary of the version: the same test the
// programs' in-use check makes, held for the whole copy.
std::vector<Fd> lockDictionaries(const std::vector<Entry>& entries) {
    // The caller must keep the returned vector alive as long as it needs the locks. If one
    // dictionary is busy, the exception destroys this vector and releases the locks already taken.
    std::vector<Fd> held;
    for (const auto& e : entries) {
        if (e.directory || !endsWithAdd(e.rel)) continue;
        Fd fd(::open(e.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (fd.fd < 0) throw ArchiveError("cannot open the dictionary " + e.rel + " to secure it");
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0)
            throw ArchiveError("the dictionary " + e.rel + " is in use (a program works with the data); try again when it has ended");
        held.push_back(std::move(fd));
    }
    return held;
}

// Compares whole path components, not characters: "/data/v10/a" is not inside "/data/v1", though
// the text begins alike. A path counts as inside itself. The test is purely lexical and resolves
// no links, so both paths should be absolute.
bool isInside(const fs::path& candidate, const fs::path& dir) {
    auto c = candidate.lexically_normal(), d = dir.lexically_normal();
    auto ci = c.begin();
    for (auto di = d.begin(); di != d.end(); ++di, ++ci) {
        if (di->empty()) continue; // a trailing separator
        if (ci == c.end() || *ci != *di) return false;
    }
    return true;
}

// Owns the output file. The success path must call close(), because the destructor closes without
// looking at errors and serves only for leaving early.
class Writer {
public:
    explicit Writer(const fs::path& path) : path_(path) {
        file_ = std::fopen(path.c_str(), "wbx"); // never replaces a file
        if (!file_) throw ArchiveError("cannot create " + path.string());
    }
    ~Writer() {
        if (file_) std::fclose(file_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void write(const void* data, std::size_t n) {
        if (n && std::fwrite(data, 1, n, file_) != n) throw ArchiveError("cannot write " + path_.string());
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    void close() {
        // Data has to leave the stdio buffer before fsync can push it to the disk. fclose runs
        // even if this failed, and file_ is cleared before the throw so that the destructor does
        // not close it a second time.
        const bool ok = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!ok || !closed) throw ArchiveError("cannot write " + path_.string());
    }

private:
    fs::path path_;
    std::FILE* file_ = nullptr;
};

// Header lines and file content come from the same stream, so the caller must read exactly the
// announced number of bytes before asking for the next line.
class Reader {
public:
    explicit Reader(const fs::path& path) : path_(path), in_(path, std::ios::binary) {
        if (!in_) throw ArchiveError("cannot read the archive " + path.string());
    }
    // One header line without its "\n"; false at the end of the file. Header lines are short;
    // a long one means this is no archive of ours.
    bool line(std::string& out) {
        out.clear();
        char c;
        while (in_.get(c)) {
            if (c == '\n') return true;
            if (out.size() > 8192) throw ArchiveError("damaged archive: a header line is too long");
            out += c;
        }
        if (!out.empty()) throw ArchiveError("damaged archive: it ends inside a header line");
        return false;
    }
    void read(char* buf, std::size_t n) {
        if (!in_.read(buf, std::streamsize(n))) throw ArchiveError("damaged archive: it ends inside a file");
    }
    bool atEnd() { return in_.peek() == std::char_traits<char>::eof(); }

private:
    fs::path path_;
    std::ifstream in_;
};

// A relative archive path as host path below target; raises for anything that could leave it.
fs::path safeTargetPath(const fs::path& target, const std::string& rel) {
    if (rel.empty()) throw ArchiveError("damaged archive: an entry without a path");
    fs::path out = target;
    std::size_t start = 0;
    while (start <= rel.size()) {
        const std::size_t slash = rel.find('/', start);
        const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!plat::isValidWindowsName(part)) throw ArchiveError("damaged archive: the path \"" + rel + "\" is not allowed");
        out /= part;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

std::uint64_t parseNumber(const std::string& text, const std::string& what) {
    // At most 19 digits are let through, since the largest such number, 9999999999999999999, still
    // fits into 64 bits; stoull therefore cannot overflow. Signs and blanks fail the digit test.
    if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        throw ArchiveError("damaged archive: " + what + " \"" + text + "\" is no number");
    return std::stoull(text);
}

// Removes what a failed restore wrote: the target was missing or empty before.
struct RestoreCleanup {
    fs::path target;
    bool armed = false; // only once the target is known to be new or empty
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
            fs::remove_all(it->path(), ec2);
        }
    }
};

}  // namespace

// Can be fed in pieces: start with 0 and pass each result into the next call. The inversion on
// entry undoes the one on exit, so crc32(crc32(0, a), b) equals the checksum of a and b joined. No
// data leaves the value unchanged.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t n) {
    const auto& t = crcTable();
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Works in a fixed order: refuse bad paths, list, lock, copy to the ".part" file, flush it, then
// give it the final name. Nothing appears under the archive's name until the copy is complete.
ArchiveSummary backupVersion(const fs::path& versionDir, const fs::path& archive, Progress& progress) {
    std::error_code ec;
    if (!fs::is_directory(versionDir, ec)) throw ArchiveError("the data version directory " + versionDir.string() + " does not exist");
    const fs::path absArchive = fs::absolute(archive, ec);
    if (isInside(absArchive, fs::absolute(versionDir, ec)))
        throw ArchiveError("the archive must not lie inside the data version directory");
    // symlink_status looks at the name itself, so a link that points nowhere also counts as
    // existing.
    if (fs::exists(fs::symlink_status(archive, ec))) throw ArchiveError("the archive " + archive.string() + " already exists");

    ArchiveSummary summary;
    std::vector<Entry> entries;
    collect(versionDir, "", entries, summary.skipped);
    // Held until the function returns. The copy opens each dictionary again, and closing that
    // second descriptor leaves the flock in place, because the lock belongs to the first open.
    const auto locks = lockDictionaries(entries);

    // Only feeds the progress display; the sizes in the archive are counted from the bytes
    // actually read.
    std::uint64_t total = 0;
    for (const auto& e : entries)
        if (!e.directory) total += fs::file_size(e.host, ec);

    // The same directory as the archive, because link() works only within one file system.
    const fs::path part = absArchive.string() + ".part";
    // Declared before the Writer, so the file is closed before its name is removed. It also runs
    // after success: by then link() has given the data its final name, and removing the ".part"
    // name leaves that one intact.
    struct PartCleanup {
        fs::path path;
        bool keep = false;
        ~PartCleanup() {
            std::error_code ec;
            if (!keep) fs::remove(path, ec);
        }
    } cleanup{part};
    if (fs::exists(fs::symlink_status(part, ec))) throw ArchiveError("a half-written archive " + part.string() + " is in the way");
    Writer out(part);
    out.write(std::string(kMagic) + "\n");
    progress.start("backup", total, "bytes");
    std::vector<char> buf(kChunk);
    for (const auto& e : entries) {
        if (e.directory) {
            out.write("D " + e.rel + "\n");
            ++summary.directories;
            continue;
        }
        Fd fd(::open(e.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        struct stat st {};
        if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0) throw ArchiveError("cannot read " + e.rel);
        // The checksum goes into the header, so the file is read twice: once for the checksum,
        // once for the copy. Both reads happen under the dictionary locks.
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        for (;;) {
            const ssize_t n = ::read(fd.fd, buf.data(), buf.size());
            if (n < 0) throw ArchiveError("cannot read " + e.rel);
            if (n == 0) break;
            crc = crc32(crc, buf.data(), std::size_t(n));
            size += std::uint64_t(n);
        }
        // A five-byte file gives a line like "F 5 3610a686 notes/a.txt". The path comes last and
        // runs to the end of the line, so it may contain spaces.
        out.write("F " + std::to_string(size) + " " + hex8(crc) + " " + e.rel + "\n");
        if (::lseek(fd.fd, 0, SEEK_SET) != 0) throw ArchiveError("cannot read " + e.rel);
        // Copies exactly the number of bytes the header announced. A file that shrank meanwhile
        // ends early and throws; one rewritten at the same length is caught by the second
        // checksum. Bytes appended after the first reading are not copied.
        std::uint64_t left = size;
        std::uint32_t again = 0;
        while (left > 0) {
            const ssize_t n = ::read(fd.fd, buf.data(), std::size_t(std::min<std::uint64_t>(left, buf.size())));
            if (n <= 0) throw ArchiveError("the file " + e.rel + " changed while it was copied");
            again = crc32(again, buf.data(), std::size_t(n));
            out.write(buf.data(), std::size_t(n));
            left -= std::uint64_t(n);
            progress.advance(std::uint64_t(n));
        }
        if (again != crc) throw ArchiveError("the file " + e.rel + " changed while it was copied");
        // Ends the content, also that of an empty file, so that the next header starts on a fresh
        // line. A restore checks for this byte.
        out.write("\n");
        ++summary.files;
        summary.bytes += size;
    }
    out.write("END " + std::to_string(summary.files) + " " + std::to_string(summary.bytes) + "\n");
    // Flushed to disk before the link below, so that the final name does not appear ahead of the
    // data.
    out.close();
    progress.finish();
    // link() refuses an existing name, so an archive made meanwhile by someone else survives.
    if (::link(part.c_str(), absArchive.c_str()) != 0)
        throw ArchiveError("cannot create " + archive.string() + " (it may exist already)");
    return summary;
}

// Writes while it reads, so a fault found late leaves files behind that the cleanup object then
// removes. It is declared first and hence destroyed last, after the open files are closed.
ArchiveSummary restoreVersion(const fs::path& archive, const fs::path& targetDir, Progress& progress) {
    std::error_code ec;
    RestoreCleanup cleanup{targetDir};
    const auto status = fs::symlink_status(targetDir, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) throw ArchiveError("the target " + targetDir.string() + " is not a directory");
        if (!fs::is_empty(targetDir, ec) || ec)
            throw ArchiveError("the target " + targetDir.string() + " is not empty; restore only into an empty or new directory");
    } else {
        // create_directories also returns false when the directory already exists. Treating that
        // as an error keeps createdTarget true only for a directory made here, which the cleanup
        // may delete as a whole.
        if (!fs::create_directories(targetDir, ec) || ec) throw ArchiveError("cannot create the target " + targetDir.string());
        cleanup.createdTarget = true;
    }
    // From here on a failure may delete the target's content, so this has to stay below the checks
    // that it is new or empty. Even an unreadable archive now removes a target just created.
    cleanup.armed = true;

    Reader in(archive);
    const std::uint64_t archiveSize = fs::file_size(archive, ec);
    std::string line;
    if (!in.line(line) || line != kMagic) {
        throw ArchiveError("the file " + archive.string() + " is not an archive of ucto-db backup");
    }
    ArchiveSummary summary;
    progress.start("restore", archiveSize, "bytes");
    std::vector<char> buf(kChunk);
    bool ended = false;
    while (in.line(line)) {
        if (line.rfind("D ", 0) == 0) {
            const fs::path dir = safeTargetPath(targetDir, line.substr(2));
            // An existing directory is no error, as a file line may have created it as a parent
            // already.
            fs::create_directories(dir, ec);
            if (ec) throw ArchiveError("cannot create " + dir.string());
            ++summary.directories;
        } else if (line.rfind("F ", 0) == 0) {
            std::istringstream fields(line.substr(2));
            std::string sizeText, crcText;
            fields >> sizeText >> crcText;
            // Found by counting, not by the stream, so that spaces in the path survive. In "F 5
            // 3610a686 a b" that is 2 + 1 + 1 + 8 + 1 = 13, where "a b" starts. It holds only with
            // single spaces between the fields.
            const std::size_t pathAt = 2 + sizeText.size() + 1 + crcText.size() + 1;
            if (crcText.size() != 8 || line.size() <= pathAt) throw ArchiveError("damaged archive: bad file line \"" + line + "\"");
            const std::uint64_t size = parseNumber(sizeText, "the size");
            const std::string rel = line.substr(pathAt);
            const fs::path file = safeTargetPath(targetDir, rel);
            fs::create_directories(file.parent_path(), ec);
            // O_EXCL refuses a name that already exists, so a second entry for the same path
            // cannot overwrite the first.
            Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            if (fd.fd < 0) throw ArchiveError("cannot create " + file.string() + " (listed twice in the archive?)");
            std::uint64_t left = size;
            std::uint32_t crc = 0;
            while (left > 0) {
                const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buf.size()));
                in.read(buf.data(), n);
                crc = crc32(crc, buf.data(), n);
                if (::write(fd.fd, buf.data(), n) != ssize_t(n)) throw ArchiveError("cannot write " + file.string());
                left -= n;
                progress.advance(n);
            }
            char newline = 0;
            in.read(&newline, 1);
            if (newline != '\n') throw ArchiveError("damaged archive: the file " + rel + " does not end where its size says");
            if (hex8(crc) != crcText) throw ArchiveError("damaged archive: the checksum of " + rel + " does not match");
            if (::fsync(fd.fd) != 0) throw ArchiveError("cannot write " + file.string());
            ++summary.files;
            summary.bytes += size;
        } else if (line.rfind("END ", 0) == 0) {
            std::istringstream fields(line.substr(4));
            std::string files, bytes;
            fields >> files >> bytes;
            // Only files and their content bytes are counted here; the number of directories is
            // not part of the end mark.
            if (parseNumber(files, "the file count") != summary.files || parseNumber(bytes, "the byte count") != summary.bytes)
                throw ArchiveError("damaged archive: its end does not match its content");
            ended = true;
            break;
        } else {
            throw ArchiveError("damaged archive: unknown line \"" + line.substr(0, 80) + "\"");
        }
    }
    // The loop also stops when the file runs out between two entries, which would otherwise look
    // like a complete restore.
    if (!ended) throw ArchiveError("damaged archive: it ends before its end mark (incomplete copy?)");
    if (!in.atEnd()) throw ArchiveError("damaged archive: data after its end mark");
    progress.finish();
    // Must come after the last check, since from here the destructor leaves the restored files
    // alone.
    cleanup.done = true;
    return summary;
}

}  // namespace dbtools
