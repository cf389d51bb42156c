#pragma once
// Whether a file may have changed since it was last looked at, told without a path lookup.
//
// A lookup query runs once per record and must notice a table or index file that was replaced,
// written or deleted since the query before (by this process or any other). A stat of the path
// per query costs more than the query. The kernel reports every change to a watched directory's
// entries as it happens (inotify), so a query asks for the pending reports (one read that
// usually finds none) instead of stating its files. Any doubt counts as a change: no watch
// possible, the report queue overflowed, the directory itself moved or vanished. A directory
// above the watched one that is renamed meanwhile is not seen; the file already opened is then
// still the one read.
//
// Thread-safe.
//
// One read per operation: inside a ChangeCheckScope only the first check reads the reports; the
// later ones use what it read, until this process changes something (noteOwnChange), which makes
// the next check read again. A change another process makes while the operation runs is then
// seen as of the operation's first check, which is where a single check would have placed it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// One file name in one directory, watched from the moment the ticket was made. Take it before
// looking at the file: a change in between is then reported, not missed.
class FileChangeTicket {
public:
    // An empty ticket for nothing; unchanged() is always false for it.
    FileChangeTicket() = default;
    // Starts watching hostPath's directory, reached as the host resolves it.
    static FileChangeTicket watch(const std::filesystem::path& hostPath);

    // False when the file's directory entry or contents may have changed since watch() (created,
    // deleted, renamed, written, attributes changed), when the directory moved or vanished, and
    // when nothing could be watched.
    bool unchanged() const;
    // The same answer from the reports read by the last unchanged() of any ticket, without
    // reading new ones: for a second file checked together with a first one.
    bool unchangedAsLastReported() const;
    bool valid() const { return watch_ >= 0; }

private:
    int watch_ = -1;                  // the directory's watch
    std::uint64_t name_ = 0;          // the name's slot in the watch registry
    std::uint64_t seenRevision_ = 0;  // what the registry counted for both when the ticket was made
};

// The entries of one directory that could answer to a name in some letter case (the name
// folded as names are compared), watched from the moment the ticket was made: for a cached
// answer to "which entry is this name?".
class NameChangeTicket {
public:
    NameChangeTicket() = default;
    static NameChangeTicket watch(const std::filesystem::path& hostDirectory, const std::string& foldedName);

    // False when an entry of that folded name may have been created, deleted or renamed since
    // watch(), when the directory moved or vanished, and when nothing could be watched.
    bool unchanged() const;
    bool unchangedAsLastReported() const;
    bool valid() const { return watch_ >= 0; }

private:
    friend class DirectoryEntriesTicket;
    int watch_ = -1;
    std::uint64_t name_ = 0;
    std::uint64_t seenRevision_ = 0;
};

// Every entry of one directory, watched from the moment the ticket was made: take it before
// listing the directory. Afterwards the listing's names get name tickets as of that moment, as
// if each had been taken before the listing, so what the listing found about a name is known
// for as long as no entry of that name is created, deleted or renamed.
class DirectoryEntriesTicket {
public:
    DirectoryEntriesTicket() = default;
    static DirectoryEntriesTicket watch(const std::filesystem::path& hostDirectory);

    // One ticket per folded name (in order), when no entry of the directory was created,
    // deleted or renamed since watch() and the directory did not move; false (and none) else.
    bool nameTickets(const std::vector<std::string>& foldedNames, std::vector<NameChangeTicket>& out) const;
    bool valid() const { return watch_ >= 0; }

private:
    int watch_ = -1;
    std::uint64_t seenRevision_ = 0;
};

// One engine operation (a table's open, a statement, a record operation): its checks read the
// change reports once. Nests: the outermost scope of a thread counts.
class ChangeCheckScope {
public:
    ChangeCheckScope();
    ~ChangeCheckScope();
    ChangeCheckScope(const ChangeCheckScope&) = delete;
    ChangeCheckScope& operator=(const ChangeCheckScope&) = delete;
};

// This process changed a directory entry or a file (created, wrote, renamed, deleted, ...) or
// waited for another process or for the user (a dialog): the next check of every thread reads
// the reports again. Called after the change is made.
void noteOwnChange();

}  // namespace plat
