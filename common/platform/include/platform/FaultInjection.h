#pragma once
// Faults on demand, for tests: the file layer of the platform and the engine's file access ask
// here before each open, write, sync, rename, delete and change of mode or owner, and fail with the armed error as if the
// system had refused. So a test can make a chosen operation fail also when it runs as root,
// whom file modes do not stop. Nothing is armed outside tests; each question is then one atomic
// load. Any thread.
#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

namespace plat::faults {

enum class Op { Open, Write, Sync, Rename, Delete, Chmod, Chown };

struct Fault {
    Op op = Op::Write;
    std::string pathPart;  // fires on a host path that contains this text ("" = any path)
    bool atEnd = false;    // pathPart must end the path after a "/" (so that a temporary file
                           // or a journal named after the file does not match)
    int nth = 1;           // the nth matching operation fails (1 = the first one)
    int error = EIO;       // the errno it fails with
    bool sticky = false;   // every matching operation from the nth on fails, not the nth alone
};

void arm(const Fault& fault);  // in addition to those armed already
// The nth operation that fault matches does not fail: action runs first (on the caller's thread,
// outside the seam's lock) and the operation then goes on as asked. So a test puts a change of
// the file system exactly between two steps of the code under test. Disarmed with the rest.
void armAction(const Fault& fault, std::function<void()> action);
void disarm();  // every fault
int fired();    // operations failed so far (reset by disarm)

// 0, or the errno the operation on hostPath fails with (errno is then set to it).
int check(Op op, std::string_view hostPath);
int checkFd(Op op, int fd);  // the same for an open descriptor (its path read only when armed)

// Arms for one scope; disarms everything when it ends.
class Scope {
public:
    explicit Scope(const Fault& fault) { arm(fault); }
    ~Scope() { disarm(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// The system calls of the file layer, each failing on demand as armed, else the real call.
int open(const char* path, int flags, mode_t mode = 0);
int openat(int dirFd, const char* path, int flags, mode_t mode = 0);
int mkostemp(char* pathTemplate, int flags);
ssize_t write(int fd, const void* data, size_t size);
int fsync(int fd);
int fdatasync(int fd);
int rename(const char* from, const char* to);
int renameat(int fromDir, const char* from, int toDir, const char* to);
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int link(const char* from, const char* to);
int unlink(const char* path);
int unlinkat(int dirFd, const char* path, int flags);
int rmdir(const char* path);
int fchmod(int fd, mode_t mode);
int fchown(int fd, uid_t uid, gid_t gid);

}  // namespace plat::faults
