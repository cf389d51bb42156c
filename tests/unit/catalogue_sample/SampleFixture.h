#pragma once
// A sample installation built in-process in the test's own directory, and small query helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Sample.h"
#include "engine/AdsEngine.h"
#include "kit/TestDir.h"

namespace sampletest {

// Builds a sample with root C: (the test directory) and gives its paths.
class SampleTest : public ::testing::Test {
protected:
    void build(const sample::SampleOptions& options) { summary = sample::buildSample(dir.win(), options); }
    std::string versionDir() const { return summary.versionDirectoryWin; }
    std::string orgDir(int i) const { return versionDir() + "\\" + summary.organisations.at(i); }
    std::string yearDir(int i, int year) const { return orgDir(i) + "\\ROK-" + std::to_string(year); }

    testkit::TestDir dir;
    sample::SampleSummary summary;
};

// A connected connection to a dictionary.
inline std::unique_ptr<TAdsConnection> connect(const std::string& addWin) {
    auto con = std::make_unique<TAdsConnection>();
    con->ConnectPath = addWin;
    con->Connect();
    return con;
}

// One row of a query's result as texts (trailing blanks removed; null as "").
using TextRow = std::vector<std::string>;

// Runs a statement with text parameters and gives every row as texts.
std::vector<TextRow> queryRows(TAdsConnection& con, const std::vector<std::string>& sql,
                               const std::vector<std::pair<std::string, std::string>>& textParams = {},
                               const std::vector<std::pair<std::string, long long>>& intParams = {});

// The single number a COUNT statement gives.
long long count(TAdsConnection& con, const std::string& sql);

}  // namespace sampletest
