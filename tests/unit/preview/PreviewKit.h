#pragma once
// A sample installation for the preview's tests, the preview of its old data version, and a real
// reinstallation of it run by the reinstaller's worker (without windows), as the main window
// starts one.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Preview.h"
#include "Sample.h"
#include "kit/TestDir.h"

namespace previewkit {

class Installation {
public:
    explicit Installation(const sample::SampleOptions& options);  // builds the sample under C:
    ~Installation();
    const std::string& oldDir() const { return summary_.versionDirectoryWin; }
    std::string newDir() const;
    std::filesystem::path host(const std::string& win) const;

    preview::Result preview() const;
    // Runs the reinstallation; answers the error count and fills the protocol lines.
    int reinstall(std::vector<std::string>& protocol) const;

    testkit::TestDir dir;

private:
    sample::SampleSummary summary_;
};

// The run's protocol reduced to what each step did: "database|old|new|records|records" for a
// transfer, a file or a settings file, "database|DEFAULT|name" for a template, and
// "database|maintenance|found|repaired" for the year maintenance; and the preview's steps alike.
std::vector<std::string> stepsOfProtocol(const std::vector<std::string>& protocol);
std::vector<std::string> stepsOfPreview(const preview::Result& result);

// Every file below a directory with its bytes.
std::map<std::string, std::string> treeContent(const std::filesystem::path& root);

// Records of a table file (0 when it does not exist).
long long records(const std::string& adtWin);

}  // namespace previewkit
