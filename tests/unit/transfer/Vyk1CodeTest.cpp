// The section code of the VAT statement for an invoice line: every row of the decision table,
// and the cases where an earlier row must win over a later one.
#include <gtest/gtest.h>

#include <string>

#include "uFunkcie.h"

namespace {

// One call of fVyk1Code with the code it must return; what takes no part in the call and only
// labels a failure. The rows fill the fields by position, so the order here must match the column
// heading over the rows: two swapped bools would still compile and test other inputs.
struct Vyk1Case {
    const char* what;
    const char* fak;
    int dSad;
    double dph;
    bool domestic;
    bool hasDic;
    // Decides the rows only for a domestic received invoice: true gives B2, false gives an empty
    // code, while a foreign one gives B1 either way.
    bool longIcd;
    const char* expected;
};

class Vyk1Code : public testing::TestWithParam<Vyk1Case> {};

TEST_P(Vyk1Code, FirstMatchingRowDecides) {
    const Vyk1Case& c = GetParam();
    EXPECT_EQ(fVyk1Code(c.fak, c.dSad, c.dph, c.domestic, c.hasDic, c.longIcd), c.expected) << c.what;
}

// Neighbouring rows differ in few inputs to show which one decides: DoV with VAT 1.0 gives C1, but
// with 0.0 nothing, so zero VAT wins over the kind. The test names come from the index because
// what holds blanks and commas, which gtest does not accept in names; a row inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Rows, Vyk1Code,
    testing::Values(
        // what                                         fak    sad  dph    dom    dic    long   code
        Vyk1Case{"no VAT, issued invoice", "FaV", 20, 0.0, true, true, true, ""},
        Vyk1Case{"no VAT, received from abroad", "FaP", 20, 0.0, false, false, true, ""},
        Vyk1Case{"no VAT, domestic credit note", "DoV", 20, 0.0, true, true, true, ""},
        Vyk1Case{"issued, domestic with tax number", "FaV", 20, 10.5, true, true, true, "A1"},
        Vyk1Case{"issued, foreign without tax number", "FaV", 20, 10.5, false, false, true, "A1"},
        Vyk1Case{"issued, domestic without, rate 20", "FaV", 20, 10.5, true, false, true, "D2"},
        Vyk1Case{"issued, foreign with, rate 10", "FaV", 10, 10.5, false, true, false, "D2"},
        Vyk1Case{"issued, domestic without, rate 19", "FaV", 19, 10.5, true, false, true, ""},
        Vyk1Case{"issued, negative VAT counts", "FaV", 20, -3.0, true, true, false, "A1"},
        Vyk1Case{"received, foreign", "FaP", 20, 10.5, false, true, true, "B1"},
        Vyk1Case{"received, foreign short number", "FaP", 20, 10.5, false, false, false, "B1"},
        Vyk1Case{"received, domestic long number", "FaP", 20, 10.5, true, false, true, "B2"},
        Vyk1Case{"received, domestic short number", "FaP", 20, 10.5, true, true, false, ""},
        Vyk1Case{"credit note issued", "DoV", 0, 1.0, false, false, false, "C1"},
        Vyk1Case{"credit note received", "DoP", 0, 1.0, true, true, true, "C2"},
        Vyk1Case{"kind in other letter case", "fap", 20, 10.5, false, true, true, ""},
        Vyk1Case{"kind with a trailing blank", "FaV ", 20, 10.5, true, true, true, ""},
        Vyk1Case{"unknown kind", "XyZ", 20, 10.5, true, true, true, ""},
        Vyk1Case{"empty kind", "", 20, 10.5, true, true, true, ""}),
    [](const testing::TestParamInfo<Vyk1Case>& info) { return "row" + std::to_string(info.index); });

}  // namespace
