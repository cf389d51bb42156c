#include "StagingDrive.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace sample {

namespace {

constexpr const char* kScratchRoot = "/dev/shm";

// A drive letter the current table does not use, from the end of the alphabet.
char freeLetter(const std::string& table) {
    for (char c = 'Y'; c >= 'D'; --c) {
        bool used = false;
        for (size_t i = 0; i + 1 < table.size(); ++i)
            if ((i == 0 || table[i - 1] == ';') && (table[i] == c || table[i] == c + 32) && table[i + 1] == '=')
                used = true;
        if (!used) return c;
    }
    return 0;
}

}  // namespace

std::unique_ptr<StagingDrive> StagingDrive::create(std::uint64_t bytesNeeded) {
    struct statvfs fs {};
    if (statvfs(kScratchRoot, &fs) != 0 || access(kScratchRoot, W_OK) != 0) return nullptr;
    if (static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < bytesNeeded) return nullptr;

    std::optional<std::string> old;
    if (const char* d = std::getenv("UCTO_DRIVES")) old = d;
    const char letter = freeLetter(old.value_or(""));
    if (!letter) return nullptr;

    // Named after the process, so that what a process leaves behind can be told apart.
    std::string tmpl = std::string(kScratchRoot) + "/ucto-sample-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return nullptr;
    // The table keeps its drives; Z: stays the whole file system unless the table says otherwise.
    std::string table = old.value_or("");
    if (!table.empty()) table += ";";
    table += std::string(1, letter) + "=" + tmpl;
    setenv("UCTO_DRIVES", table.c_str(), 1);
    return std::unique_ptr<StagingDrive>(new StagingDrive(tmpl, letter, old));
}

StagingDrive::StagingDrive(std::filesystem::path dir, char letter, std::optional<std::string> oldDrives)
    : dir_(std::move(dir)), letter_(letter), oldDrives_(std::move(oldDrives)) {}

StagingDrive::~StagingDrive() {
    if (oldDrives_) setenv("UCTO_DRIVES", oldDrives_->c_str(), 1);
    else unsetenv("UCTO_DRIVES");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void StagingDrive::copyTo(const std::filesystem::path& hostDir) const {
    std::error_code ec;
    std::filesystem::create_directories(hostDir, ec);
    std::filesystem::copy(dir_, hostDir,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing, ec);
    if (ec) throw std::runtime_error("cannot copy the sample into " + hostDir.string() + ": " + ec.message());
}

}  // namespace sample
