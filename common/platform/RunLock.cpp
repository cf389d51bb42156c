#include "platform/RunLock.h"
#include "platform/FaultInjection.h"

#include "platform/WinPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

DataDirectoryLock::Result DataDirectoryLock::tryAcquire(const std::string& winDir) {
    if (fd_ >= 0) return Result::Acquired;
    const auto host = toHost(winDir);
    if (!host) return Result::Unavailable;
    // Read-only is enough for flock, so every user who may read the data takes part.
    const int fd = plat::faults::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Result::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::Busy : Result::Unavailable;
    }
    fd_ = fd;
    return Result::Acquired;
}

void DataDirectoryLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace plat
