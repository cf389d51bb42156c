#pragma once
// The border between the data and the rest of the host file system.
//
// Windows data trees hold no symbolic links; a Linux one may. Below the data directory (the
// data root, set by a program once it knows its data) nothing is written, copied, overwritten
// or deleted through a link: every directory on the way is opened with no-follow, one
// component after the other, so a directory swapped for a link between a check and its use is
// refused as well. Above the data root, and where no root is set, paths are used as the host
// resolves them. Reading through a link stays allowed.
//
// Thread-safe: the data root is set on the GUI thread before a run and only read during it.
// Lock order: the data root's lock, then the kept folders' lock, which is the innermost: a
// folder lent to withFolderForWrite's use is used under it, so that use takes no other lock.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The data directory (Windows form) below which no link is followed; "" clears it.
void setDataRoot(const std::string& winPath);
std::string dataRoot();
// The device of the data root's file system (nullopt without a root): every file below the root
// lies on it, as the walks below it never cross a mount point.
std::optional<dev_t> dataRootDevice();

// Why the last failing file call of this thread failed, in words for a message; "" when the
// failure was an ordinary one (missing file, no permission, full disk).
std::string lastFileError();
void setLastFileError(std::string text);
void clearLastFileError();

// The first link on the way from the data root to winPath (itself included), in Windows form;
// "" when there is none or the path lies outside the data root.
std::string linkOnTheWay(const std::string& winPath);

// An open directory, reached without following links. Move-only; closes itself.
class DirHandle {
public:
    struct Entry {
        std::string name;  // raw host name, any bytes
        mode_t type = 0;   // S_IFREG, S_IFDIR, S_IFLNK, ... (0 when it vanished meanwhile)
        mode_t mode = 0;   // permission bits
        std::uint64_t size = 0;
    };

    DirHandle() = default;
    explicit DirHandle(int fd) : fd_(fd) {}
    ~DirHandle();
    DirHandle(DirHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    DirHandle& operator=(DirHandle&& o) noexcept;
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Opens a directory by host path; with followLast false a path that is itself a link is
    // not opened (isLink tells so).
    static DirHandle openHost(const std::filesystem::path& host, bool followLast, bool* isLink = nullptr);
    // A subdirectory, never through a link (isLink tells that the name is one).
    DirHandle openChild(const std::string& name, bool* isLink = nullptr) const;
    // Every entry but "." and "..", each looked at without following links. false when the
    // directory cannot be read. kindsOnly: the type as the listing itself tells it (an entry is
    // looked at only where the file system does not tell), mode and size stay 0.
    bool list(std::vector<Entry>& out, bool kindsOnly = false) const;
    std::optional<Entry> stat(const std::string& name) const;  // no-follow
    bool unlinkFile(const std::string& name) const;            // a file, link or special file
    bool removeDirectory(const std::string& name) const;       // an empty directory
    // True when the open directory child lies on another mount than this one: child's folder is
    // a mount point (a bind mount of the same file system included), which walks do not enter.
    bool onOtherMount(const DirHandle& child) const;

private:
    int fd_ = -1;
};

// Every entry of the open directory fd from its current position on, but "." and "..", with its
// kind as the listing tells it (a DT_* value; DT_UNKNOWN where the file system does not tell),
// until visit returns false. One system call per buffer of entries, none per entry. visit must
// not list another directory meanwhile (the buffer lies on the stack). false when the directory
// cannot be read.
bool readDirectoryEntries(int fd, const std::function<bool(const char* name, unsigned char type)>& visit);

// A directory to write in, reached as the rules above say (the data root itself and folders
// outside it as the host resolves them); createMissing makes the missing directories on the
// way. On failure the handle is closed and lastFileError() tells why when a link was met.
DirHandle openDirectoryForWrite(const std::filesystem::path& hostDir, bool createMissing);
// Runs use(fd, context) with a descriptor of hostDir: at or below the data root reached as
// openDirectoryForWrite reaches it (nothing created; a folder kept open is lent without a copy of
// its descriptor, valid only during the call), elsewhere as the host resolves it. belowRoot tells
// which. Returns what use returned, or -1 (errno set; lastFileError() when a link or a mount point
// was met) when the folder cannot be reached. Made for many calls: a plain path is compared as
// text, without a path object.
int withFolderForWrite(std::string_view hostDir, int (*use)(int fd, void* context), void* context,
                       bool* belowRoot = nullptr);
// The same for the directory that holds hostTarget.
DirHandle openParentForWrite(const std::filesystem::path& hostTarget, bool createMissing);
// Records that a write to hostPath was refused because it is a link.
void refuseLink(const std::filesystem::path& hostPath);

// What walks stop at, as at a link: a symbolic link, or a mount point (a folder on another mount
// than the folder that holds it). Neither is entered by a delete or a write walk, nor migrated.
enum class Border { None, Link, MountPoint };
// The border at the path's last component (Windows form); None for a plain folder or file, and
// for a path that names nothing.
Border borderOf(const std::string& winPath);
Border borderOfHost(const std::filesystem::path& hostPath);

// True when hostPath lies inside the data root (the root itself excluded).
bool isBelowDataRoot(const std::filesystem::path& hostPath);

}  // namespace plat
