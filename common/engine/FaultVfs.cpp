#include "FaultVfs.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/ChangeWatch.h"
#include "platform/FaultInjection.h"
#include "platform/FileDoor.h"
#include "platform/WinPath.h"

namespace adsimpl {

namespace {

using plat::faults::Op;

thread_local const std::string* tResolvedPath = nullptr;  // see ResolvedPathScope
thread_local HeaderCheckScope* tHeaderCheck = nullptr;    // see HeaderCheckScope
thread_local std::string tJournalRefusal;                 // see takeJournalRefusal

std::string& lastJournalRefusal() { return tJournalRefusal; }

sqlite3_vfs* gReal = nullptr;  // the system's VFS underneath
sqlite3_vfs gVfs{};
sqlite3_io_methods gMethods{};

// Our file object; the real VFS's object follows it in the same allocation.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    const char* path;    // SQLite keeps the name alive while the file is open
    bool headerToCheck;  // its first header read goes to the HeaderCheckScope of its name
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
bool fails(Op op, sqlite3_file* f) {
    const char* path = reinterpret_cast<File*>(f)->path;
    return plat::faults::check(op, path ? path : "") != 0;
}

int xClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
}  // namespace

// What a HeaderCheckScope is told of a file's first header read.
struct HeaderCheckAccess {
    static int read(HeaderCheckScope& s, sqlite3_file* f, void* p, int n) {
        const int rc = real(f)->pMethods->xRead(real(f), p, n, 0);
        long got = -1;
        sqlite3_int64 size = 0;
        if (rc == SQLITE_OK) got = n;
        else if (rc == SQLITE_IOERR_SHORT_READ && real(f)->pMethods->xFileSize(real(f), &size) == SQLITE_OK)
            got = long(std::min<sqlite3_int64>(size, n));
        if (got < 0) return rc;
        s.got_ = std::min<long>(got, long(sizeof s.header_));
        std::memcpy(s.header_, p, size_t(s.got_));
        // Bytes 18 and 19 of a database header: the file format versions, 2 in WAL mode.
        s.refused_ = s.got_ >= 20 && std::memcmp(s.header_, "SQLite format 3", 16) == 0 &&
                     (s.header_[18] == 2 || s.header_[19] == 2);
        return s.refused_ ? SQLITE_IOERR_READ : rc;
    }
    static const std::string& path(const HeaderCheckScope& s) { return s.path_; }
};

namespace {

int xRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
    File* file = reinterpret_cast<File*>(f);
    if (file->headerToCheck && off == 0 && n >= 20) {
        file->headerToCheck = false;
        if (tHeaderCheck && file->path && HeaderCheckAccess::path(*tHeaderCheck) == file->path)
            return HeaderCheckAccess::read(*tHeaderCheck, f, p, n);
    }
    return real(f)->pMethods->xRead(real(f), p, n, off);
}
int xWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    if (fails(Op::Write, f)) return SQLITE_IOERR_WRITE;
    const int rc = real(f)->pMethods->xWrite(real(f), p, n, off);
    plat::noteOwnChange();
    return rc;
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (fails(Op::Write, f)) return SQLITE_IOERR_TRUNCATE;
    const int rc = real(f)->pMethods->xTruncate(real(f), size);
    plat::noteOwnChange();
    return rc;
}
int xSync(sqlite3_file* f, int flags) {
    if (fails(Op::Sync, f)) return SQLITE_IOERR_FSYNC;
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); }
int xUnlock(sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
    return real(f)->pMethods->xFetch(real(f), off, n, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return real(f)->pMethods->xUnfetch(real(f), off, p); }

// ---- journals: what SQLite may open, roll back and delete beside a file ----

std::string_view folderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// SQLite's own name for a super-journal: the main file's name + "-mj", six hex digits, "9" and two
// more hex digits.
bool isSuperJournalName(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.size() < 13) return false;
    const std::string_view tail = name.substr(name.size() - 12);
    if (!tail.starts_with("-mj") || tail[9] != '9') return false;
    for (size_t i = 3; i < 12; ++i)
        if (i != 9 && !isHex(tail[i])) return false;
    return true;
}

bool endsWith(std::string_view s, std::string_view end) { return s.size() > end.size() && s.ends_with(end); }

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The super-journal a rollback journal names, read as SQLite reads it ("" when it names none);
// false when the journal cannot be read.
bool superJournalOf(sqlite3_file* journal, int maxName, std::string& name) {
    static const unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    name.clear();
    sqlite3_int64 size = 0;
    if (journal->pMethods->xFileSize(journal, &size) != SQLITE_OK) return false;
    if (size < 16) return true;
    unsigned char tail[16];
    if (journal->pMethods->xRead(journal, tail, 16, size - 16) != SQLITE_OK) return false;
    const uint32_t len = bigEndian32(tail);
    if (len == 0 || len >= uint32_t(maxName) + 1 || sqlite3_int64(len) > size - 16 ||
        std::memcmp(tail + 8, kMagic, 8) != 0)
        return true;
    std::string bytes(len, '\0');
    if (journal->pMethods->xRead(journal, bytes.data(), int(len), size - 16 - len) != SQLITE_OK) return false;
    uint32_t sum = bigEndian32(tail + 4);
    for (char c : bytes) sum -= uint32_t(static_cast<signed char>(c));  // as SQLite sums it
    if (sum != 0) return true;
    name = bytes.substr(0, bytes.find('\0'));
    return true;
}

// A journal found beside a file is rolled back only when the super-journal it names (if any) is
// one SQLite itself would have written: under its own kind of name, in the journal's folder.
bool journalAcceptable(sqlite3_file* journal, const char* journalName) {
    std::string super;
    if (!superJournalOf(journal, gReal->mxPathname, super)) return true;  // SQLite's read fails alike
    if (super.empty()) return true;
    if (folderOf(super) == folderOf(journalName) && isSuperJournalName(super)) return true;
    plat::door::clearRefusal();
    errno = EPERM;
    lastJournalRefusal() = "žurnál " + plat::toWindowsOrHost(journalName) + " je poškodený: odkazuje na súbor " +
                           plat::toWindowsOrHost(super) +
                           ", ktorý nie je jeho hlavným žurnálom; nič sa nevracia ani nemaže";
    return false;
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->path = name;
    file->headerToCheck =
        name && (flags & SQLITE_OPEN_MAIN_DB) && tHeaderCheck && HeaderCheckAccess::path(*tHeaderCheck) == name;
    if (name != nullptr) {
        const int error = plat::faults::check(Op::Open, name);
        // A file its owner may not write opens for reading only, as the system's VFS does on EACCES.
        if (error == EACCES && (flags & SQLITE_OPEN_READWRITE) && !(flags & SQLITE_OPEN_CREATE))
            flags = (flags & ~SQLITE_OPEN_READWRITE) | SQLITE_OPEN_READONLY;
        else if (error != 0) return SQLITE_CANTOPEN;
    }
    if (name != nullptr) {
        const bool super = (flags & SQLITE_OPEN_SUPER_JOURNAL) != 0;
        const bool journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
        // A super-journal's children are opened as super-journals too, to read whom they name.
        const bool named = endsWith(name, "-journal");
        if ((super && !isSuperJournalName(name) && !named) || (journal && !named)) {
            lastJournalRefusal() =
                "súbor " + plat::toWindowsOrHost(name) + " nie je žurnál, aký SQLite zapisuje; nič sa nevracia";
            return SQLITE_CANTOPEN;
        }
    }
    const int rc = gReal->xOpen(gReal, name, file->real, flags, outFlags);
    if (flags & (SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE)) plat::noteOwnChange();  // may have made it
    if (file->real->pMethods == nullptr) return rc;
    // A journal that is there already is about to be looked at or rolled back.
    if (rc == SQLITE_OK && name && (flags & SQLITE_OPEN_MAIN_JOURNAL) && !(flags & SQLITE_OPEN_CREATE) &&
        !journalAcceptable(file->real, name)) {
        file->real->pMethods->xClose(file->real);
        file->real->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    gMethods.iVersion = file->real->pMethods->iVersion;
    file->base.pMethods = &gMethods;
    return rc;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    // SQLite deletes only its journals; any other name is not its to delete.
    if (!name || !(endsWith(name, "-journal") || endsWith(name, "-wal") || isSuperJournalName(name)))
        return SQLITE_IOERR_DELETE;
    if (plat::faults::check(Op::Delete, name)) return SQLITE_IOERR_DELETE;
    const int rc = gReal->xDelete(gReal, name, syncDir);
    plat::noteOwnChange();
    return rc;
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gReal->xAccess(gReal, name, flags, out); }
// An absolute path without "." or ".." components, no empty one and no trailing slash.
bool plainAbsolute(const std::string& p) {
    if (p.size() < 2 || p[0] != '/' || p.back() == '/') return false;
    return p.find("//") == std::string::npos && p.find("/./") == std::string::npos &&
           p.find("/../") == std::string::npos && !p.ends_with("/.") && !p.ends_with("/..");
}

int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    // SQLite would lstat every component of a path that was just resolved, for nothing.
    if (tResolvedPath && name && *tResolvedPath == name && plainAbsolute(*tResolvedPath) &&
        tResolvedPath->size() < size_t(n)) {
        std::memcpy(out, tResolvedPath->c_str(), tResolvedPath->size() + 1);
        return SQLITE_OK;
    }
    return gReal->xFullPathname(gReal, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return gReal->xDlOpen(gReal, name); }
void xDlError(sqlite3_vfs*, int n, char* out) { gReal->xDlError(gReal, n, out); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return gReal->xDlSym(gReal, h, sym); }
void xDlClose(sqlite3_vfs*, void* h) { gReal->xDlClose(gReal, h); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return gReal->xRandomness(gReal, n, out); }
// Waiting for another program's lock: what it changed meanwhile is to be seen after the wait.
int xSleep(sqlite3_vfs*, int us) {
    const int rc = gReal->xSleep(gReal, us);
    plat::noteOwnChange();
    return rc;
}
int xCurrentTime(sqlite3_vfs*, double* out) { return gReal->xCurrentTime(gReal, out); }
int xGetLastError(sqlite3_vfs*, int n, char* out) { return gReal->xGetLastError(gReal, n, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return gReal->xCurrentTimeInt64(gReal, out); }
int xSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) {
    return gReal->xSetSystemCall(gReal, name, p);
}
sqlite3_syscall_ptr xGetSystemCall(sqlite3_vfs*, const char* name) { return gReal->xGetSystemCall(gReal, name); }
const char* xNextSystemCall(sqlite3_vfs*, const char* name) { return gReal->xNextSystemCall(gReal, name); }

// Before SQLite initializes (a no-op when something initialized it already): every table open
// prepares statements and parses a schema, thousands of small allocations. A larger per-handle
// pool of small allocations keeps most of them away from malloc. The memory statistics stay on:
// switching them off speeds up a plain SQLite loop more than the engine's record copy.
int doorOpen(const char* path, int flags, int mode) { return plat::door::open(path, flags, mode_t(mode)); }
int doorUnlink(const char* path) { return plat::door::unlink(path); }
int doorStat(const char* path, struct stat* st) { return plat::door::stat(path, st); }
int doorAccess(const char* path, int mode) { return plat::door::access(path, mode); }
int faultFchmod(int fd, mode_t mode) { return plat::faults::fchmod(fd, mode); }
int faultFchown(int fd, uid_t uid, gid_t gid) { return plat::faults::fchown(fd, uid, gid); }

// FAT through FUSE refuses (EPERM) a write that begins where the file ends when that is the
// start of a new cluster, and one past the end (SQLite leaves a gap in a journal before a
// super-journal's name). The write is then made again from one byte before: that byte as it
// is, zeros up to the offset, then the data.
ssize_t endSafePwrite(int fd, const void* data, size_t size, off_t offset) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n >= 0 || errno != EPERM) return n;
    struct stat st {};
    const off_t end = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? std::min<off_t>(st.st_size, offset) : 0;
    constexpr off_t kMaxGap = off_t(1) << 20;
    if (end == 0 || offset - end > kMaxGap) {
        errno = EPERM;
        return -1;
    }
    const off_t from = end - 1;
    std::string bytes(static_cast<std::size_t>(offset - from) + size, '\0');
    if (::pread(fd, bytes.data(), 1, from) != 1) {
        errno = EPERM;
        return -1;
    }
    std::memcpy(bytes.data() + (offset - from), data, size);
    const ssize_t w = ::pwrite(fd, bytes.data(), bytes.size(), from);
    if (w != static_cast<ssize_t>(bytes.size()))
        return w < 0 ? -1 : static_cast<ssize_t>(std::max<off_t>(0, from + w - offset));
    return static_cast<ssize_t>(size);
}

void configureSqlite() { sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 1200, 500); }

}  // namespace

std::string takeFileRefusal() {
    useFaultVfs();
    std::string text = std::move(tJournalRefusal);
    tJournalRefusal.clear();
    if (text.empty()) text = plat::door::takeRefusal();
    else plat::door::clearRefusal();
    return text;
}

ResolvedPathScope::ResolvedPathScope(const std::string& path) : previous_(tResolvedPath) { tResolvedPath = &path; }
ResolvedPathScope::~ResolvedPathScope() { tResolvedPath = previous_; }

HeaderCheckScope::HeaderCheckScope(const std::string& path) : path_(path), previous_(tHeaderCheck) {
    tHeaderCheck = this;
}
HeaderCheckScope::~HeaderCheckScope() { tHeaderCheck = previous_; }
bool HeaderCheckScope::applies() const {
    useFaultVfs();
    return plainAbsolute(path_) && path_.size() < size_t(gVfs.mxPathname);
}

void useFaultVfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        configureSqlite();
        gReal = sqlite3_vfs_find(nullptr);
        gMethods = {3,
                    xClose,
                    xRead,
                    xWrite,
                    xTruncate,
                    xSync,
                    xFileSize,
                    xLock,
                    xUnlock,
                    xCheckReservedLock,
                    xFileControl,
                    xSectorSize,
                    xDeviceCharacteristics,
                    xShmMap,
                    xShmLock,
                    xShmBarrier,
                    xShmUnmap,
                    xFetch,
                    xUnfetch};
        // Every file SQLite reaches by itself goes through the platform's door.
        gReal->xSetSystemCall(gReal, "open", reinterpret_cast<sqlite3_syscall_ptr>(doorOpen));
        gReal->xSetSystemCall(gReal, "unlink", reinterpret_cast<sqlite3_syscall_ptr>(doorUnlink));
        gReal->xSetSystemCall(gReal, "stat", reinterpret_cast<sqlite3_syscall_ptr>(doorStat));
        gReal->xSetSystemCall(gReal, "access", reinterpret_cast<sqlite3_syscall_ptr>(doorAccess));
        // The mode and owner SQLite gives a journal (those of its main file) fail on demand too.
        gReal->xSetSystemCall(gReal, "fchmod", reinterpret_cast<sqlite3_syscall_ptr>(faultFchmod));
        gReal->xSetSystemCall(gReal, "fchown", reinterpret_cast<sqlite3_syscall_ptr>(faultFchown));
        // SQLite uses one of the two, as it was built.
        gReal->xSetSystemCall(gReal, "pwrite", reinterpret_cast<sqlite3_syscall_ptr>(endSafePwrite));
        gReal->xSetSystemCall(gReal, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(endSafePwrite));
        gVfs = *gReal;
        gVfs.iVersion = 3;
        gVfs.szOsFile = static_cast<int>(sizeof(File)) + gReal->szOsFile;
        gVfs.zName = "ucto-faults";
        gVfs.pNext = nullptr;
        gVfs.pAppData = nullptr;
        gVfs.xOpen = xOpen;
        gVfs.xDelete = xDelete;
        gVfs.xAccess = xAccess;
        gVfs.xFullPathname = xFullPathname;
        gVfs.xDlOpen = xDlOpen;
        gVfs.xDlError = xDlError;
        gVfs.xDlSym = xDlSym;
        gVfs.xDlClose = xDlClose;
        gVfs.xRandomness = xRandomness;
        gVfs.xSleep = xSleep;
        gVfs.xCurrentTime = xCurrentTime;
        gVfs.xGetLastError = xGetLastError;
        gVfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        gVfs.xSetSystemCall = xSetSystemCall;
        gVfs.xGetSystemCall = xGetSystemCall;
        gVfs.xNextSystemCall = xNextSystemCall;
        sqlite3_vfs_register(&gVfs, 1);
    });
}

}  // namespace adsimpl
