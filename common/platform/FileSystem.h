#pragma once
// File services with Windows meaning, on Windows-form paths (see WinPath.h).
// No function throws; each answers by its result.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct DirEntry {
    std::string name;        // UTF-8, always a valid Windows name
    bool isDirectory = false;
    bool isReadOnly = false; // the owner may not write
    bool isHidden = false;   // the name begins with "."
    bool isLink = false;     // a symbolic link (never followed)
    std::uint64_t size = 0;  // 0 for directories and links
};

bool fileExists(const std::string& winPath);       // a file (not a directory)
bool directoryExists(const std::string& winPath);
bool createDirectories(const std::string& winPath); // with every missing parent
// Copies through a temporary file renamed into place, so a failed copy leaves no half file.
// With overwrite false an existing target makes the copy fail.
bool copyFile(const std::string& fromWin, const std::string& toWin, bool overwrite);
bool deleteFile(const std::string& winPath);        // a file or a link, never a directory
bool removeEmptyDirectory(const std::string& winPath);
bool clearReadOnly(const std::string& winPath);
std::int64_t fileSize(const std::string& winPath);  // -1 when missing

// Entries of a directory, without "." and "..", without links followed, without names that
// cannot be Windows path components. Sorted by name in plain byte order (stable across runs).
// ok is false when the directory cannot be listed.
std::vector<DirEntry> listDirectory(const std::string& winPath, bool* ok = nullptr);

// True when the file exists and cannot be opened for exclusive reading and writing:
// it cannot be opened for writing, or another process holds a lock on it.
bool isFileInUse(const std::string& winPath);

// Reads a whole file (bytes). false when it cannot be read.
bool readFileBytes(const std::string& winPath, std::string& bytes);
// Writes a whole file (bytes) through a temporary file renamed into place. false on failure.
bool writeFileBytes(const std::string& winPath, const std::string& bytes);

// Replaces the end of an existing file from byte `at` on with bytes, when the file is a regular,
// writable file of exactly expectedSize bytes (not reached through a link); false otherwise, and
// then the caller writes the whole file. A process killed meanwhile leaves the file either
// as it was, cut at `at`, or complete: never another line's remains after the new one.
bool rewriteFileTail(const std::string& winPath, std::uint64_t expectedSize, std::uint64_t at,
                     const std::string& bytes);

}  // namespace plat
