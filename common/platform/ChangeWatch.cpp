#include "platform/ChangeWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace plat {

namespace {

constexpr std::uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB;
constexpr std::uint32_t kDirectoryEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// Every report moves a clock; a ticket remembers the clock when it was made and is unchanged
// while neither its name, nor its directory, nor the whole registry (overflow) moved later.
class WatchRegistry {
public:
    static WatchRegistry& instance() {
        static WatchRegistry r;
        return r;
    }

    // The watch and name slot for a file; false when nothing can be watched.
    bool watch(const fs::path& hostPath, int& wd, std::uint64_t& slot, std::uint64_t& madeAt) {
        const fs::path dir = hostPath.has_parent_path() ? hostPath.parent_path() : fs::path(".");
        const std::string name = hostPath.filename().string();
        if (name.empty()) return false;
        std::lock_guard<std::mutex> g(lock_);
        if (!ensureOpen()) return false;
        const int w = ::inotify_add_watch(fd_, dir.c_str(), kNameEvents | kDirectoryEvents | IN_ONLYDIR);
        if (w < 0) return false;
        drainLocked();
        auto it = dirs_.find(w);
        if (it == dirs_.end() || it->second.gone) {
            // A new watch, or a number the kernel handed out again after its directory went.
            Directory fresh;
            fresh.revision = ++clock_;
            it = dirs_.insert_or_assign(w, std::move(fresh)).first;
        }
        auto n = it->second.names.find(name);
        if (n == it->second.names.end()) {
            n = it->second.names.emplace(name, nameRevisions_.size()).first;
            nameRevisions_.push_back(0);
        }
        wd = w;
        slot = n->second;
        madeAt = clock_;
        return true;
    }

    bool unchanged(int wd, std::uint64_t slot, std::uint64_t madeAt, bool readReports) {
        std::lock_guard<std::mutex> g(lock_);
        if (fd_ < 0) return false;
        if (readReports) drainLocked();
        const auto it = dirs_.find(wd);
        if (it == dirs_.end() || it->second.gone) return false;
        return overflow_ <= madeAt && it->second.revision <= madeAt && slot < nameRevisions_.size() &&
               nameRevisions_[slot] <= madeAt;
    }

private:
    struct Directory {
        std::uint64_t revision = 0;  // the directory itself moved or vanished
        bool gone = false;
        std::map<std::string, std::uint64_t> names;  // name -> slot in nameRevisions_
    };

    bool ensureOpen() {
        if (fd_ >= 0) return true;
        if (failed_) return false;
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        failed_ = fd_ < 0;  // no instance left for this user: every check states the file again
        return fd_ >= 0;
    }

    // Reads every pending report: one read that finds none when nothing happened.
    void drainLocked() {
        alignas(inotify_event) char buf[16384];
        constexpr std::size_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;
        for (;;) {
            const ssize_t got = ::read(fd_, buf, sizeof buf);
            if (got < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN) overflow_ = ++clock_;  // cannot tell: treat as a change
                return;
            }
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
                inotify_event ev;
                std::memcpy(&ev, buf + at, sizeof ev);
                note(ev, ev.len ? buf + at + sizeof(inotify_event) : nullptr);
                at += ssize_t(sizeof(inotify_event) + ev.len);
            }
            if (std::size_t(got) + kLargestEvent <= sizeof buf) return;  // the queue was emptied
        }
    }

    void note(const inotify_event& ev, const char* rawName) {
        const std::uint64_t now = ++clock_;
        if (ev.mask & IN_Q_OVERFLOW) {
            overflow_ = now;
            return;
        }
        const auto it = dirs_.find(ev.wd);
        if (it == dirs_.end()) return;
        Directory& d = it->second;
        if (ev.mask & kDirectoryEvents) {
            d.revision = now;
            if (ev.mask & (IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF)) d.gone = true;
            if (ev.mask & IN_MOVE_SELF) {
                // The name it was watched under now leads elsewhere; watch anew next time.
                ::inotify_rm_watch(fd_, ev.wd);
                d.gone = true;
            }
            return;
        }
        if (!rawName) return;
        const auto n = d.names.find(std::string(rawName, ::strnlen(rawName, ev.len)));
        if (n != d.names.end()) nameRevisions_[n->second] = now;
    }

    std::mutex lock_;
    int fd_ = -1;
    bool failed_ = false;
    std::uint64_t clock_ = 0;
    std::uint64_t overflow_ = 0;
    std::map<int, Directory> dirs_;
    std::vector<std::uint64_t> nameRevisions_;
};

}  // namespace

FileChangeTicket FileChangeTicket::watch(const fs::path& hostPath) {
    FileChangeTicket t;
    int wd = -1;
    std::uint64_t slot = 0, madeAt = 0;
    if (WatchRegistry::instance().watch(hostPath, wd, slot, madeAt)) {
        t.watch_ = wd;
        t.name_ = slot;
        t.seenRevision_ = madeAt;
    }
    return t;
}

bool FileChangeTicket::unchanged() const {
    return watch_ >= 0 && WatchRegistry::instance().unchanged(watch_, name_, seenRevision_, true);
}

bool FileChangeTicket::unchangedAsLastReported() const {
    return watch_ >= 0 && WatchRegistry::instance().unchanged(watch_, name_, seenRevision_, false);
}

}  // namespace plat
