#include "platform/ChangeWatch.h"

#include "platform/CodePage.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kDirectoryEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

// Changes this process made (any thread), counted after each was made.
std::atomic<std::uint64_t> gOwnChanges{0};

// The operation running on this thread: whether its first check has read the reports, and how
// many changes of our own had been made before that read.
struct OperationState {
    int depth = 0;
    bool read = false;
    std::uint64_t ownChangesAtRead = 0;
    // The folders watched since that read, as named then, with their watches: a folder asked
    // for again in the same operation is the one found then, as everything else it checks is
    // taken as of that read. Forgotten at the next read and when the operation ends.
    std::vector<std::pair<std::string, int>> watched;
};
thread_local OperationState tOperation;

// Whether a check must read the pending reports: always outside an operation; inside one, at
// its first check and after any change of our own since the last read. Otherwise every report of
// a change that finished before the operation began was read by that first check.
bool mustReadReports() {
    return tOperation.depth == 0 || !tOperation.read ||
           gOwnChanges.load(std::memory_order_acquire) != tOperation.ownChangesAtRead;
}

// Every report moves a clock; a ticket remembers the clock when it was made and is unchanged
// while neither its name, nor its directory, nor the whole registry (overflow) moved later.
class WatchRegistry {
public:
    static WatchRegistry& instance() {
        static WatchRegistry r;
        return r;
    }

    WatchRegistry() {
        // A child made by fork shares the report queue: its reads would take the reports from
        // this process. The child starts with a queue of its own, and none of the old tickets.
        ::pthread_atfork([] { instance().lock_.lock(); }, [] { instance().lock_.unlock(); },
                         [] {
                             WatchRegistry& r = instance();
                             if (r.fd_ >= 0) ::close(r.fd_);
                             r.fd_ = -1;
                             r.dirs_.clear();
                             r.overflow_ = ++r.clock_;
                             tOperation.read = false;
                             tOperation.watched.clear();
                             r.lock_.unlock();
                         });
    }

    // The watch and name slot for a file (folded: for every entry whose folded name is that);
    // false when nothing can be watched.
    bool watch(const fs::path& dir, const std::string& name, bool folded, int& wd, std::uint64_t& slot,
               std::uint64_t& madeAt) {
        if (name.empty()) return false;
        std::lock_guard<std::mutex> g(lock_);
        if (!ensureOpen()) return false;
        // A folder watched only for its names is not told of every write to a file in it (a
        // log beside the data, other programs' files in a shared folder); the mask only grows.
        const auto it = watchDirectory(dir, (folded ? kEntryEvents : kNameEvents) | kDirectoryEvents);
        if (it == dirs_.end()) return false;
        const int w = it->first;
        auto& names = folded ? it->second.foldedNames : it->second.names;
        auto n = names.find(name);
        if (n == names.end()) {
            n = names.emplace(name, nameRevisions_.size()).first;
            nameRevisions_.push_back(0);
        }
        wd = w;
        slot = n->second;
        madeAt = clock_;
        return true;
    }

    // A watch on every entry of dir (any name created, deleted or renamed): for a listing.
    bool watchEntries(const fs::path& dir, int& wd, std::uint64_t& madeAt) {
        std::lock_guard<std::mutex> g(lock_);
        if (!ensureOpen()) return false;
        const auto it = watchDirectory(dir, kEntryEvents | kDirectoryEvents);
        if (it == dirs_.end()) return false;
        wd = it->first;
        madeAt = clock_;
        return true;
    }

    // Name tickets as of madeAt for folded names of dir's watch wd, when no entry of it changed
    // since (so a listing made meanwhile still holds); false otherwise.
    bool namesAsOf(int wd, std::uint64_t madeAt, const std::vector<std::string>& folded,
                   std::vector<std::uint64_t>& slots) {
        std::lock_guard<std::mutex> g(lock_);
        if (fd_ < 0) return false;
        // Reports read since madeAt may have been about these names, before they had a slot to
        // note them in: then the listing is not vouched for. Reports not read yet are noted in
        // the slots made here when they are read, like for any ticket.
        const auto it = dirs_.find(wd);
        if (it == dirs_.end() || it->second.gone) return false;
        const Directory& d = it->second;
        if (overflow_ > madeAt || d.revision > madeAt || d.entries > madeAt) return false;
        slots.clear();
        for (const std::string& name : folded) {
            auto& names = it->second.foldedNames;
            auto n = names.find(name);
            if (n == names.end()) {
                n = names.emplace(name, nameRevisions_.size()).first;
                nameRevisions_.push_back(0);
            }
            slots.push_back(n->second);
        }
        return true;
    }

    bool unchanged(int wd, std::uint64_t slot, std::uint64_t madeAt, bool readReports) {
        std::lock_guard<std::mutex> g(lock_);
        if (fd_ < 0) return false;
        if (readReports && mustReadReports()) drainForCheck();
        const auto it = dirs_.find(wd);
        if (it == dirs_.end() || it->second.gone) return false;
        return overflow_ <= madeAt && it->second.revision <= madeAt && slot < nameRevisions_.size() &&
               nameRevisions_[slot] <= madeAt;
    }

private:
    struct Directory {
        std::uint64_t revision = 0;  // the directory itself moved or vanished
        std::uint64_t entries = 0;   // the last entry of any name created, deleted or renamed in it
        bool gone = false;
        std::uint32_t events = 0;                          // what the kernel was asked to report (the mask only grows)
        std::map<std::string, std::uint64_t> names;        // name -> slot in nameRevisions_
        std::map<std::string, std::uint64_t> foldedNames;  // folded name -> slot, for entry changes only
    };

    // dir's entry, watched for events: the kernel is asked unless this operation watched the folder
    // for them already. dirs_.end() when it cannot be watched. Under lock_, the queue open.
    std::map<int, Directory>::iterator watchDirectory(const fs::path& dir, std::uint32_t events) {
        auto it = watchedInThisOperation(dir, events);
        if (it != dirs_.end()) return it;
        const int w = ::inotify_add_watch(fd_, dir.c_str(), events | IN_ONLYDIR | IN_MASK_ADD);
        if (w < 0) return dirs_.end();
        // Reports left unread are noted later, after this ticket: a change, never a miss.
        if (mustReadReports()) drainForCheck();
        it = dirs_.find(w);
        if (it == dirs_.end() || it->second.gone) {
            // A new watch, or a number the kernel handed out again after its directory went.
            Directory fresh;
            fresh.revision = ++clock_;
            it = dirs_.insert_or_assign(w, std::move(fresh)).first;
        }
        it->second.events |= events;
        if (tOperation.depth > 0) tOperation.watched.emplace_back(dir.native(), w);
        return it;
    }

    // The directory watched under this name earlier in the running operation, with every event
    // asked for already reported, and no report read since; else dirs_.end(). Asking the kernel
    // again would give the same watch unless the folder or one above it was moved meanwhile,
    // which the operation sees as of its one read of the reports like any other change.
    std::map<int, Directory>::iterator watchedInThisOperation(const fs::path& dir, std::uint32_t events) {
        if (tOperation.depth == 0 || mustReadReports()) return dirs_.end();
        for (const auto& [name, wd] : tOperation.watched) {
            if (name != dir.native()) continue;
            const auto it = dirs_.find(wd);
            if (it != dirs_.end() && !it->second.gone && (it->second.events & events) == events) return it;
        }
        return dirs_.end();
    }

    bool ensureOpen() {
        if (fd_ >= 0) return true;
        if (failed_) return false;
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        failed_ = fd_ < 0;  // no instance left for this user: every check states the file again
        return fd_ >= 0;
    }

    // Reads the pending reports and notes the read for the operation running on this thread. The
    // count of our own changes is taken first: each change counted by then is in the queue.
    void drainForCheck() {
        const std::uint64_t own = gOwnChanges.load(std::memory_order_acquire);
        drainLocked();
        tOperation.watched.clear();
        if (tOperation.depth > 0) {
            tOperation.read = true;
            tOperation.ownChangesAtRead = own;
        }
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
        if (ev.mask & kEntryEvents) d.entries = now;
        if (!rawName) return;
        const std::string name(rawName, ::strnlen(rawName, ev.len));
        const auto n = d.names.find(name);
        if (n != d.names.end()) nameRevisions_[n->second] = now;
        if (!d.foldedNames.empty() && (ev.mask & kEntryEvents)) {
            const auto f = d.foldedNames.find(foldCaseForNames(name));
            if (f != d.foldedNames.end()) nameRevisions_[f->second] = now;
        }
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
    const fs::path dir = hostPath.has_parent_path() ? hostPath.parent_path() : fs::path(".");
    if (WatchRegistry::instance().watch(dir, hostPath.filename().string(), false, wd, slot, madeAt)) {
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

namespace plat {

NameChangeTicket NameChangeTicket::watch(const fs::path& hostDirectory, const std::string& foldedName) {
    NameChangeTicket t;
    int wd = -1;
    std::uint64_t slot = 0, madeAt = 0;
    if (WatchRegistry::instance().watch(hostDirectory, foldedName, true, wd, slot, madeAt)) {
        t.watch_ = wd;
        t.name_ = slot;
        t.seenRevision_ = madeAt;
    }
    return t;
}

DirectoryEntriesTicket DirectoryEntriesTicket::watch(const fs::path& hostDirectory) {
    DirectoryEntriesTicket t;
    int wd = -1;
    std::uint64_t madeAt = 0;
    if (WatchRegistry::instance().watchEntries(hostDirectory, wd, madeAt)) {
        t.watch_ = wd;
        t.seenRevision_ = madeAt;
    }
    return t;
}

bool DirectoryEntriesTicket::nameTickets(const std::vector<std::string>& foldedNames,
                                         std::vector<NameChangeTicket>& out) const {
    out.clear();
    std::vector<std::uint64_t> slots;
    if (watch_ < 0 || !WatchRegistry::instance().namesAsOf(watch_, seenRevision_, foldedNames, slots)) return false;
    for (const std::uint64_t slot : slots) {
        NameChangeTicket t;
        t.watch_ = watch_;
        t.name_ = slot;
        t.seenRevision_ = seenRevision_;
        out.push_back(t);
    }
    return true;
}

bool NameChangeTicket::unchanged() const {
    return watch_ >= 0 && WatchRegistry::instance().unchanged(watch_, name_, seenRevision_, true);
}

bool NameChangeTicket::unchangedAsLastReported() const {
    return watch_ >= 0 && WatchRegistry::instance().unchanged(watch_, name_, seenRevision_, false);
}

}  // namespace plat

namespace plat {

ChangeCheckScope::ChangeCheckScope() { ++tOperation.depth; }

ChangeCheckScope::~ChangeCheckScope() {
    if (--tOperation.depth == 0) {
        tOperation.read = false;
        tOperation.watched.clear();
    }
}

void noteOwnChange() { gOwnChanges.fetch_add(1, std::memory_order_release); }

}  // namespace plat
