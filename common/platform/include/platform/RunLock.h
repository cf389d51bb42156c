#pragma once
// One run at a time per data directory, across users and sessions: an exclusive advisory lock
// (flock) on the data directory itself. Nothing is written for it; the kernel drops the lock
// when the holder ends, also when it is killed.
#include <string>

namespace plat {

class DataDirectoryLock {
public:
    DataDirectoryLock() = default;
    ~DataDirectoryLock() { release(); }
    DataDirectoryLock(const DataDirectoryLock&) = delete;
    DataDirectoryLock& operator=(const DataDirectoryLock&) = delete;

    enum class Result { Acquired, Busy, Unavailable };
    // Takes the lock without waiting: Busy when another process holds it, Unavailable when
    // the directory cannot be opened (then nothing can run on it anyway). Taking it again
    // while held is harmless.
    Result tryAcquire(const std::string& winDir);
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace plat
