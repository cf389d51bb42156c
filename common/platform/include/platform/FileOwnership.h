#pragma once
// The owner, group and mode a file or folder takes when the programs create or replace it in a
// data version. An office keeps its data in a folder shared by a group (setgid folders 2770,
// files 0660) or private to one user (0700/0600), and an administrator often runs maintenance
// as root; the people who work with the data afterwards must still reach it, and nobody else.
// So an entry takes, in this order:
//   1. what it replaces (the caller passes of() of the replaced entry);
//   2. its counterpart: the entry at the same place in the old data version (see
//      CounterpartTree), or the old version's file whose bytes it is a copy of;
//   3. the folder it goes into: the folder's owner and group; a folder also its mode (setgid
//      kept), a file the folder's mode without execute and special bits;
// never the template it was copied from, nor the person running the program, nor the umask.
// Outside the data root and the counterpart trees no rule applies (forNew gives nothing) and
// the caller keeps its own default.
//
// As root the owner and group are set; as another user only the group, where the kernel allows
// it (the user is a member of it). File systems that cannot store owners or modes (FAT, SMB
// without unix extensions) refuse with EPERM, ENOSYS, ENOTSUP or EOPNOTSUPP: the work goes on.
//
// Any thread. Counterpart trees are set on the GUI thread or the worker before the entries
// below them are created.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace plat::ownership {

struct Ownership {
    uid_t uid = static_cast<uid_t>(-1);  // -1: left as it is
    gid_t gid = static_cast<gid_t>(-1);  // -1: left as it is
    mode_t mode = 0;                     // permission bits, setgid of a folder included
};

// What an existing entry has.
Ownership of(const struct stat& st);

// What a new entry takes in a folder described by folderSt (rule 3).
Ownership inheritedFrom(const struct stat& folderSt, bool folder);

// The file a new file is a copy of.
struct CopySource {
    std::filesystem::path host;
    struct stat st {};
};

// What a new entry at hostPath, to be made in the open folder dirFd, takes (rules 2 and 3);
// nothing where no rule applies.
std::optional<Ownership> forNew(int dirFd, const std::filesystem::path& hostPath, bool folder,
                                const CopySource* copiedFrom = nullptr);
// The same with the folder as a look at it found it (folderSt).
std::optional<Ownership> forNew(const struct stat& folderSt, const std::filesystem::path& hostPath, bool folder,
                                const CopySource* copiedFrom = nullptr);

// Gives the open entry fd the ownership (the owner first: a change of owner clears setgid).
// What the file system cannot store is no failure; false (errno set) only for another error.
bool apply(int fd, const Ownership& o);

// True for the errors of a file system that cannot store owners or modes.
bool isUnsupported(int error);

// While it lives, a new entry below newWinDir (Windows form) takes from the entry at the same
// place below oldWinDir, when one of the same kind is there (never through a link).
class CounterpartTree {
public:
    CounterpartTree(const std::string& newWinDir, const std::string& oldWinDir);
    ~CounterpartTree();
    CounterpartTree(const CounterpartTree&) = delete;
    CounterpartTree& operator=(const CounterpartTree&) = delete;

private:
    std::filesystem::path newHost_;
};

}  // namespace plat::ownership
