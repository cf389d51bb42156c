#pragma once
// File services with Windows meaning, on Windows-form paths (see WinPath.h).
// No function throws; each answers by its result.
//
// Writes, copies and deletes never follow a link below the data root (see NoFollow.h); a
// refusal leaves its reason in lastFileError(). Reads take regular files only (a FIFO, socket,
// device or directory, or a link to one, reads as a file that cannot be read), opened without
// blocking and up to a size limit.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

struct DirEntry {
    std::string name;  // UTF-8, always a valid Windows name
    bool isDirectory = false;
    bool isReadOnly = false;  // the owner may not write
    bool isHidden = false;    // the name begins with "."
    bool isLink = false;      // a symbolic link (never followed)
    std::uint64_t size = 0;   // 0 for directories and links
};

bool fileExists(const std::string& winPath);  // a file (not a directory)
bool directoryExists(const std::string& winPath);
bool isLink(const std::string& winPath);             // the path itself is a symbolic link
bool createDirectories(const std::string& winPath);  // with every missing parent
// Copies through a temporary file renamed into place, so a failed copy leaves no half file.
// With overwrite false an existing target makes the copy fail.
bool copyFile(const std::string& fromWin, const std::string& toWin, bool overwrite);
// The same copy for a file copied again and again in one run (a template): its bytes are read
// once and kept in memory while the change watch reports no change of the file (by this process
// or another); the target is written exactly as copyFile writes it.
bool copyKeptFile(const std::string& fromWin, const std::string& toWin, bool overwrite);
bool deleteFile(const std::string& winPath);  // a file or a link, never a directory
bool removeEmptyDirectory(const std::string& winPath);
bool clearReadOnly(const std::string& winPath);
std::int64_t fileSize(const std::string& winPath);  // -1 when missing

// How much a listing tells of each entry beyond its name (and isHidden, which the name tells).
enum class EntryDetail {
    All,   // every field: one look at each entry (an entry gone meanwhile is left out)
    Kind,  // isDirectory and isLink, as the listing itself tells them (a look at the entry only
           // where the file system does not); isReadOnly and size stay false and 0
    Name,  // nothing more: no look at any entry
};

// Entries of a directory, without "." and "..", without links followed, without names that
// cannot be Windows path components. Sorted by name in plain byte order (stable across runs).
// ok is false when the directory cannot be listed. A FIFO or device is never opened.
std::vector<DirEntry> listDirectory(const std::string& winPath, bool* ok = nullptr,
                                    EntryDetail detail = EntryDetail::All);

// Bytes of the regular files of a directory with a Windows name (and, when recursive, of its
// subdirectories whose names do not begin with "."), links never followed below it; 0 when it
// cannot be listed. Counting stops once the total reaches enough: the result is then at least
// enough, not the full total.
std::uint64_t directoryBytes(const std::string& winPath, bool recursive, std::uint64_t enough = UINT64_MAX);

// True when the file exists and cannot be opened for exclusive reading and writing:
// it cannot be opened for writing, or someone holds a lock on it (FileUse.h tells which).
bool isFileInUse(const std::string& winPath);

// The largest settings, version, log or text file read whole.
inline constexpr std::uint64_t kMaxTextFileSize = std::uint64_t(16) << 20;
// The largest program file whose version block is read.
inline constexpr std::uint64_t kMaxProgramFileSize = std::uint64_t(512) << 20;

// Reads a whole regular file (bytes), at most maxSize bytes. false when it cannot be read.
bool readFileBytes(const std::string& winPath, std::string& bytes, std::uint64_t maxSize = kMaxTextFileSize);
// The same for a host path.
bool readHostFileBytes(const std::string& hostPath, std::string& bytes, std::uint64_t maxSize = kMaxTextFileSize);
// Reads a regular file of at most maxSize bytes (the same checks as readFileBytes) from start
// to end in pieces of about a megabyte, without holding the whole file: visit receives each
// piece with its offset in the file and whether it is the last. A piece begins with the last
// `overlap` bytes of the one before, so that anything up to overlap bytes long lies whole in
// the piece where it begins, unless it begins in those last bytes, which the next piece
// repeats. visit returns false to stop early. false when the file cannot be read.
using FilePieceVisitor = std::function<bool(std::uint64_t offset, const std::string& piece, bool last)>;
bool scanFileBytes(const std::string& winPath, std::uint64_t maxSize, std::size_t overlap,
                   const FilePieceVisitor& visit);
// Writes a whole file (bytes) through a temporary file renamed into place. false on failure.
bool writeFileBytes(const std::string& winPath, const std::string& bytes);

// True when the path names nothing, or a directory (not a link) holding nothing but empty
// regular files and directories of that kind. A link, a special file or a file with content
// anywhere in it makes it not empty; so does a directory that cannot be read. Directories
// whose names begin with "." are not looked into.
bool isEmptyTree(const std::string& winPath);

// Temporary files of the copies (<name>.~tmpXXXXXX) left by a process killed while writing.
bool isLeftoverTemporaryName(const std::string& name);
// Removes such regular files in a folder (and, when recursive, in its subfolders, never
// through a link); every other entry stays. With ofFile set only the leftovers of that one
// file name. An empty winDir is the current directory. Returns how many were removed.
int removeLeftoverTemporaries(const std::string& winDir, bool recursive, const std::string& ofFile = "");

// Groups of two or more names that differ only in letter case (which one Windows folder
// cannot hold), each group in byte order.
std::vector<std::vector<std::string>> caseTwinGroups(const std::vector<std::string>& names);

// Why a path cannot be used at all: its text is no Windows path (forbidden characters), or it
// is longer than the system can handle. None also for a path that merely does not exist.
enum class PathProblem { None, Invalid, TooLong };
PathProblem pathProblem(const std::string& winPath);
// The words for a message: "nie je platná cesta", "je príliš dlhá cesta"; "" for None.
std::string pathProblemText(PathProblem problem);

}  // namespace plat
