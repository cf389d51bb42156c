// A transfer step whose file operation fails on purpose (fault injection, so also as root): one
// "Chyba" line, one error counted, and not a byte of the old database changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "TransferFixture.h"
#include "platform/FaultInjection.h"
#include "reinstaller/uData.h"
#include "reinstaller/uVlakno.h"

using namespace reinstaller;
namespace faults = plat::faults;

namespace transfer_test {
namespace {

// Every file below a directory with its bytes.
std::map<std::string, std::string> contentOf(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out[std::filesystem::relative(e.path(), root).string()] = bytes.str();
    }
    return out;
}

struct FaultCase {
    const char* what;
    faults::Op op;
    const char* pathPart;  // relative to the test directory
    bool atEnd;            // the file itself, not a temporary file or journal named after it
    const char* message;   // the start of the status after "Chyba "; "" when the engine words it
};

class TransferFault : public TransferFixture, public testing::WithParamInterface<FaultCase> {
protected:
    TransferFault() : worker(nullptr) {
        fData = &data;
        worker.vListBox = &protocol;
    }
    ~TransferFault() override {
        faults::disarm();
        data.TabOld.Close();
        data.TabNew.Close();
        fData = nullptr;
    }
    TfData data;
    TMemoryProtocol protocol;
    TVlakno worker;
};

TEST_P(TransferFault, FailsTheStepWithOneErrorAndKeepsTheOldData) {
    const FaultCase& c = GetParam();
    const std::vector<TAdsFieldDef> fields = {chr("Str", 6), chr("Naz", 30)};
    makeTable("OLD", "cis_str", fields);
    fill(conIcoOld, "cis_str", {{txt("S1"), txt("Prvé")}, {txt("S2"), txt("Druhé")}, {txt("S3"), txt("Tretie")}});
    makeTable("DEFA", "cis_str", fields);
    conIcoOld.Disconnect();  // the old files are complete on disk, as a run finds them
    conIcoOld.Connect();
    const auto oldBefore = contentOf(dir.host("OLD"));

    std::string part = c.pathPart;
    if (part.rfind("NEW/", 0) == 0) part = newRel + part.substr(3);
    faults::arm({c.op, dir.host(part).string(), c.atEnd, 1, EIO, true});
    int errors = 5, desRec = -1;
    worker.pReinDataExtra(conIcoOld, conNew, dir.win("DEFA"), "cis_str", "cis_str", "i", "Databáza X", errors, desRec);
    EXPECT_GE(faults::fired(), 1) << c.what << ": the fault never fired";
    faults::disarm();

    ASSERT_EQ(protocol.Count(), 1) << c.what;
    const std::string line = protocol.Line(0);
    const std::size_t status = line.find("  Chyba ");
    ASSERT_NE(status, std::string::npos) << c.what << ": " << line;
    EXPECT_EQ(line.rfind("  cis_str .adt ...", 0), 0u) << line;
    EXPECT_EQ(line.compare(status + 8, std::string(c.message).size(), c.message), 0) << c.what << ": " << line;
    EXPECT_EQ(errors, 6) << c.what;
    EXPECT_FALSE(data.TabOld.Active());
    EXPECT_FALSE(data.TabNew.Active());
    conIcoOld.Disconnect();
    EXPECT_EQ(contentOf(dir.host("OLD")), oldBefore) << c.what << ": the old database changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransferFault,
    testing::Values(FaultCase{"template not readable", faults::Op::Open, "DEFA/cis_str.adt", false,
                              "Chyba pri kopírovaní default súboru"},
                    FaultCase{"template copy not put into place", faults::Op::Rename, "NEW/cis_str.adt", true,
                              "Chyba pri kopírovaní default súboru"},
                    FaultCase{"template copy not written", faults::Op::Write, "NEW/cis_str.adt.~tmp", false,
                              "Chyba pri kopírovaní default súboru"},
                    FaultCase{"new table not writable", faults::Op::Write, "NEW/cis_str.adt", true, ""},
                    FaultCase{"new table not synced", faults::Op::Sync, "NEW/cis_str.adt", true, ""},
                    FaultCase{"old table cannot be opened", faults::Op::Open, "OLD/cis_str.adt", false, ""}),
    [](const testing::TestParamInfo<FaultCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace transfer_test
