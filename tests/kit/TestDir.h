#pragma once
// A temporary directory per test, with a drive table that maps C: to it.
#include <filesystem>
#include <string>

namespace testkit {

class TestDir {
public:
    TestDir();   // creates the directory, sets UCTO_DRIVES to "C=<dir>" and chdirs into it
    ~TestDir();  // restores the working directory and the variable, removes the directory
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;

    const std::filesystem::path& host() const { return root_; }
    // Host path of a relative path inside the directory.
    std::filesystem::path host(const std::string& rel) const { return root_ / rel; }
    // Windows-form path ("C:\" + rel with backslashes).
    std::string win(const std::string& rel = "") const;

    void writeFile(const std::string& rel, const std::string& bytes) const;
    std::string readFile(const std::string& rel) const;

private:
    std::filesystem::path root_;
    std::filesystem::path oldCwd_;
    std::string oldDrives_;
    bool hadDrives_ = false;
};

}  // namespace testkit
