#pragma once
// The one door through which the database engine reaches files: the files it names and those
// SQLite opens, probes and deletes by itself beside them (rollback journals, super-journals,
// temporary files). The engine's SQLite VFS sends every such system call here.
//
// Each call reaches the file's folder through a no-follow folder handle (below the data root from
// the root, one component at a time, never across a link or a mount point; elsewhere as the host
// resolves the folder) and then looks at the name itself without following it:
// - only a regular file is opened (a folder too when opened for reading: SQLite syncs folders);
//   a link is never followed, a FIFO, socket or device never opened; opens never block;
// - below the data root, a file on another file system than its folder is refused;
// - in a read-only tree (the old data version) a file opens for reading only: an open for writing
//   fails with EACCES, and SQLite then opens the file read-only by itself, so a journal beside it
//   is reported, never rolled back; nothing there is created or deleted. The only exception is
//   the file (and its journal) a WritableFileScope names on the calling thread.
// A refusal leaves its reason, in words for a message, for takeRefusal() of the same thread.
//
// Any thread. The read-only trees are set on the GUI thread before a run and read during it; their
// lock is taken alone, never while another is held. A folder is reached by NoFollow.h's
// withFolderForWrite, under the kept folders' lock (see its lock order): nothing done there maps
// a path or takes a lock; the words of a refusal are made when it is taken.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace plat::door {

int open(const char* hostPath, int flags, mode_t mode);
int unlink(const char* hostPath);
int stat(const char* hostPath, struct stat* st);  // the name itself, never what a link names
int access(const char* hostPath, int mode);

// Host folders (any form; kept canonical) whose files are opened for reading only.
void addReadOnlyTree(const std::filesystem::path& hostDir);
void removeReadOnlyTree(const std::filesystem::path& hostDir);
bool inReadOnlyTree(const std::string& hostPath);

// The folder winDir (Windows form) is a read-only tree while this lives.
class ReadOnlyTree {
public:
    explicit ReadOnlyTree(const std::string& winDir);
    ~ReadOnlyTree();
    ReadOnlyTree(const ReadOnlyTree&) = delete;
    ReadOnlyTree& operator=(const ReadOnlyTree&) = delete;

private:
    std::filesystem::path host_;
};

// While it lives, the calling thread may write the files of one table although they lie in a
// read-only tree: hostBase is the table file's canonical path without its extension, and every
// file <hostBase>.<ext> and its journal may be written. The one rebuild the old data version allows.
class WritableFileScope {
public:
    explicit WritableFileScope(std::string hostBase);
    ~WritableFileScope();
    WritableFileScope(const WritableFileScope&) = delete;
    WritableFileScope& operator=(const WritableFileScope&) = delete;

private:
    std::string file_;
    const std::string* previous_;
};

// Why the door last refused a call of this thread ("" when it did not since the last take).
std::string takeRefusal();
void clearRefusal();

}  // namespace plat::door
