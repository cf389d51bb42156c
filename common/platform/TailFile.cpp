/*
 * Replaces the end of a file in place and keeps the descriptor open, so that repeated rewrites of
 * one path need no new open. rewriteTail reuses the descriptor only while the path is the same and
 * its name ticket reports no change; otherwise it goes through open. A failure leaves the object
 * closed, so the next call starts afresh.
 */
#include "platform/TailFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/CodePage.h"
#include "platform/FaultInjection.h"
#include "platform/NoFollow.h"
#include "platform/WinPath.h"

namespace plat {

TailFile::~TailFile() { close(); }

void TailFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    winPath_.clear();
    name_ = NameChangeTicket();
}

bool TailFile::open(const std::string& winPath) {
    close();
    const auto host = toHost(winPath);
    if (!host) return false;
    const std::filesystem::path normal = host->lexically_normal();
    const std::string leaf = normal.filename().string();
    // Watched before the open, so that a change of the entry from then on is reported.
    NameChangeTicket name = NameChangeTicket::watch(normal.parent_path(), foldCaseForNames(leaf));
    const DirHandle dir = openParentForWrite(*host, false);
    if (!dir.isOpen()) return false;
    // O_NOFOLLOW refuses a link as the last name, and O_NONBLOCK keeps a FIFO without a reader
    // from blocking the open. The members are set only after success.
    const int fd = faults::openat(dir.fd(), leaf.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    fd_ = fd;
    winPath_ = winPath;
    name_ = name;
    return true;
}

// With expectedSize 100 and at 90, 4 bytes cut the file to 90 and end it at 94; 12 bytes need no
// cut and end it at 102. When at equals expectedSize, this appends.
bool TailFile::rewriteTail(const std::string& winPath, std::uint64_t expectedSize, std::uint64_t at,
                           const std::string& bytes) {
    clearLastFileError();
    if (at > expectedSize) {
        close();
        return false;
    }
    const bool sameName = fd_ >= 0 && winPath == winPath_ && name_.unchanged();
    if (!sameName && !open(winPath)) return false;
    // The file may have been written, cut, made read-only or deleted meanwhile.
    struct stat st;
    // An open descriptor stays writable after a chmod or an unlink, so mode and link count are
    // checked anew on each call.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 || st.st_nlink == 0 ||
        static_cast<std::uint64_t>(st.st_size) != expectedSize) {
        close();
        return false;
    }
    // The destructor runs on every return below, including failures that come after the file was
    // already cut or partly written.
    struct NotedWhenDone {
        ~NotedWhenDone() { noteOwnChange(); }
    } noted;
    // A shorter text is cut first, so that no part of the old last line can follow it.
    if (at + bytes.size() < expectedSize && ::ftruncate(fd_, static_cast<off_t>(at)) != 0) {
        close();
        return false;
    }
    if (faults::checkFd(faults::Op::Write, fd_)) {
        close();
        return false;
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    off_t offset = static_cast<off_t>(at);
    while (left > 0) {
        // pwrite may take fewer bytes than asked, so pointer, remainder and offset advance
        // together by n.
        const ssize_t n = ::pwrite(fd_, data, left, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            close();
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace plat
