#pragma once
#include <string>

// The engine's file access through the fault-injection seam of the platform (platform/
// FaultInjection.h): a thin SQLite VFS over the system's default one, made the default itself,
// whose opens, writes, syncs and deletes fail as armed. Unarmed, it only passes calls on.
namespace adsimpl {

// Registers the VFS once; every handle the engine opens afterwards uses it. Any thread.
// Every file SQLite opens, probes or deletes by itself goes through the platform's door
// (platform/FileDoor.h); a rollback journal is opened only under SQLite's name for it, and one
// that names a super-journal other than SQLite's own beside it is refused before it is rolled
// back, nor is that file deleted.
void useFaultVfs();

// Why the VFS or the door last refused a file of this thread, in words for a message (""
// when nothing was refused since the last take); taken once.
std::string takeFileRefusal();

// While it lives, SQLite takes `path` on this thread as its own full name, without walking its
// components for links again: for a path the caller has just resolved (absolute, links
// followed). Any other name is resolved by SQLite as always.
class ResolvedPathScope {
public:
    explicit ResolvedPathScope(const std::string& path);
    ~ResolvedPathScope();
    ResolvedPathScope(const ResolvedPathScope&) = delete;
    ResolvedPathScope& operator=(const ResolvedPathScope&) = delete;

private:
    const std::string* previous_;
};

// While it lives, SQLite's first read of the header of the database file it opens under the
// name `path` (given as ResolvedPathScope gives it) on this thread is looked at here: a header
// of a file kept with a write-ahead log fails that read, before SQLite acts on it. The open
// thus needs no read of its own to refuse such a file.
class HeaderCheckScope {
public:
    explicit HeaderCheckScope(const std::string& path);
    ~HeaderCheckScope();
    HeaderCheckScope(const HeaderCheckScope&) = delete;
    HeaderCheckScope& operator=(const HeaderCheckScope&) = delete;

    // Whether SQLite names the file `path` under a ResolvedPathScope of it, so that its header
    // read is seen here at all.
    bool applies() const;
    // The bytes of the header seen (up to 20), their count (-1: none seen), and whether the
    // read was failed for them.
    const unsigned char* header() const { return header_; }
    long got() const { return got_; }
    bool refused() const { return refused_; }

private:
    friend struct HeaderCheckAccess;
    const std::string& path_;
    HeaderCheckScope* previous_;
    unsigned char header_[20] = {};
    long got_ = -1;
    bool refused_ = false;
};

}  // namespace adsimpl
