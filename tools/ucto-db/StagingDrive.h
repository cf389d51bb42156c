#pragma once
// A scratch drive in memory for building many small database files quickly.
//
// The engine commits every table durably (synchronous writes), which is right for the
// programs but makes a sample of thousands of files take minutes on a real disk. A sample
// needs no durability while it is being built, so it is built on a RAM-backed file system
// (/dev/shm) and then copied into place. While a StagingDrive lives, one more drive letter of
// the drive table (UCTO_DRIVES) names the scratch directory; the destructor restores the
// table and removes the directory. Not thread-safe: it changes the process environment.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sample {

class StagingDrive {
public:
    // A scratch drive when /dev/shm is a writable directory with at least bytesNeeded free;
    // nullptr otherwise (then build in place).
    static std::unique_ptr<StagingDrive> create(std::uint64_t bytesNeeded);
    ~StagingDrive();
    StagingDrive(const StagingDrive&) = delete;
    StagingDrive& operator=(const StagingDrive&) = delete;

    std::string root() const { return std::string(1, letter_) + ":"; }  // "Y:"
    // Copies the scratch directory's content into a host directory (merging into existing
    // directories; existing files are not overwritten).
    void copyTo(const std::filesystem::path& hostDir) const;

private:
    StagingDrive(std::filesystem::path dir, char letter, std::optional<std::string> oldDrives);
    std::filesystem::path dir_;
    char letter_;
    std::optional<std::string> oldDrives_;
};

}  // namespace sample
