// Fields whose new value does not come from the old one: the section code of invoice lines
// and the data-centre settings blocks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TransferFixture.h"

namespace transfer_test {
namespace {

// One invoice line together with what decides its code: the kind of invoice, two possible sources
// of the partner's number, and the VAT amount.
struct InvoiceLine {
    const char* what;
    const char* fak;
    const char* headerIcd;  // Icd of the invoice header (fak_evi)
    const char* firmIcd;    // Icd of the firm in the register, nullptr: firm not registered
    // With a zero amount no code is given, even to a foreign partner.
    double dph;
    // An empty text means that the line must end without a code, not that the check is skipped.
    const char* expected;
};

// Every line comes from its own invoice; the old Vyk1 is never kept.
const InvoiceLine kLines[] = {
    // clang-format off
    {"foreign partner",                   "FaP", "CZ12345678",   nullptr,        21.0, "B1"},
    {"domestic long VAT number",          "FaP", "SK2020123456", nullptr,        20.0, "B2"},
    {"VAT number exactly SK",             "FaP", "SK",           nullptr,        20.0, ""},
    {"no VAT number: domestic",           "FaP", "",             nullptr,        20.0, ""},
    {"lower-case sk counts as foreign",   "FaP", "sk2020123456", nullptr,        20.0, "B1"},
    {"no VAT amount",                     "FaP", "CZ12345678",   nullptr,        0.0,  ""},
    {"issued invoice gets no code",       "FaV", "SK2020123456", nullptr,        20.0, ""},
    {"register of firms wins",            "FaP", "SK2020123456", "DE123456789",  20.0, "B1"},
    {"registered firm, empty number",     "FaP", "CZ12345678",   "",             20.0, "B1"},
    {"kind in lower case is asked for",   "fap", "CZ12345678",   nullptr,        20.0, ""},
    {"credit note gets no code",          "DoP", "CZ12345678",   nullptr,        20.0, ""},
    // clang-format on
};

using FakPoh = TransferFixture;

// Gives every entry of kLines its own invoice, so one transfer covers all the rules. The register
// comes before the header: header SK2020123456 with a registered DE123456789 gives B1. A
// registered firm with an empty number falls back to the header, so CZ12345678 gives B1 again.
TEST_F(FakPoh, SectionCodeFollowsThePartnerOfEachLine) {
    // The register of firms lives in the old main database, the invoices in the old year's
    // database, so the lookup has to reach both. DEFA holds the template of the new table.
    makeTable("OLD", "cis_fir", {chr("Ico", 8), chr("Icd", 14), chr("Dic", 12)});
    makeTable("OLD/ROK", "fak_evi", {chr("Fak", 3), chr("Dok", 10), chr("Ico", 8), chr("Icd", 14), chr("Dic", 12)});
    const std::vector<TAdsFieldDef> poh = {chr("Fak", 3), chr("Dok", 10), num("Por"),
                                           num("dSad"),   bcd("Dph"),     chr("Vyk1", 2)};
    makeTable("OLD/ROK", "fak_poh", poh);
    makeTable("DEFA", "fak_poh", poh);

    std::vector<Row> firms, invoices, lines;
    int number = 0;
    for (const InvoiceLine& line : kLines) {
        const std::string dok = std::to_string(++number);
        // Pads the number to the eight characters of Ico: 1 becomes 00000001 and 10 becomes
        // 00000010. This holds up to 99 entries.
        const std::string ico = (number < 10 ? "0000000" : "000000") + std::to_string(number);
        // nullptr leaves the firm out of the register, while an empty text registers it without a
        // number; the two cases test different paths.
        if (line.firmIcd != nullptr) firms.push_back({txt(ico), txt(line.firmIcd), txt("2020123456")});
        invoices.push_back({txt(line.fak), txt(dok), txt(ico), txt(line.headerIcd), txt("")});
        // The old Vyk1 is A1, which no entry expects, so a value copied from the old table is
        // noticed. dSad is 20 throughout, so the entry without VAT differs by Dph.
        lines.push_back({txt(line.fak), txt(dok), int64(1), int64(20), line.dph, txt("A1")});
    }
    fill(conIcoOld, "cis_fir", firms);
    fill(conRokOld, "fak_evi", invoices);
    fill(conRokOld, "fak_poh", lines);

    EXPECT_TRUE(transfer(conRokOld, "fak_poh", "fak_poh", "i")) << msg;
    const auto codes = readText(conNew, "fak_poh", "Vyk1");
    // Stops here if the counts differ, because the loop uses one index for both lists and relies
    // on the records keeping their order.
    ASSERT_EQ(codes.size(), std::size(kLines));
    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], kLines[i].expected) << kLines[i].what;
    EXPECT_TRUE(dialogs.shown().empty());
}

// A partner that cannot be read (here: the old year has no invoice headers) gives no section,
// silently: the lookup's failure is no error of the transfer.
TEST_F(FakPoh, LineWhosePartnerCannotBeReadGetsNoSection) {
    const std::vector<TAdsFieldDef> poh = {chr("Fak", 3), chr("Dok", 10), num("Por"),
                                           num("dSad"),   bcd("Dph"),     chr("Vyk1", 2)};
    makeTable("OLD/ROK", "fak_poh", poh);
    makeTable("DEFA", "fak_poh", poh);
    // The old code is B1, a result the rule itself could give for such an invoice, so an empty
    // value shows that it was neither kept nor worked out.
    fill(conRokOld, "fak_poh", {{txt("FaP"), txt("1"), int64(1), int64(20), 20.0, txt("B1")}});

    EXPECT_TRUE(transfer(conRokOld, "fak_poh", "fak_poh", "i")) << msg;
    EXPECT_EQ(readText(conNew, "fak_poh", "Vyk1"), std::vector<std::string>{""});
    EXPECT_TRUE(dialogs.shown().empty());
}

// ---- data-centre settings blocks ----

class DcoBlocks : public TransferFixture {
protected:
    // Sets the host before any transfer runs, so the expected blocks do not depend on the machine.
    // The old value is copied into a string because setenv may invalidate the pointer that getenv
    // returned.
    explicit DcoBlocks(const std::string& ico = "00305324") : TransferFixture(ico) {
        const char* old = std::getenv("UCTO_DCO_HOST");
        hadHost_ = old != nullptr;
        if (hadHost_) oldHost_ = old;
        setenv("UCTO_DCO_HOST", "dco.test.example", 1);
    }
    // The environment belongs to the whole process, so later tests would see the changed host. A
    // variable that was not set before is removed again, since setting it to an empty text would
    // not be the same.
    ~DcoBlocks() override {
        if (hadHost_) setenv("UCTO_DCO_HOST", oldHost_.c_str(), 1);
        else unsetenv("UCTO_DCO_HOST");
    }

    // Prepares one record with old content and one with null, so the tests show that the block is
    // written in both cases and does not depend on what was there.
    void comUse() {
        const std::vector<TAdsFieldDef> fields = {chr("Use", 10), chr("Acc", 250)};
        makeTable("OLD", "com_use", fields);
        fill(conIcoOld, "com_use", {{txt("ADMIN"), txt("stary obsah")}, {txt("UCTO"), kNull}});
        makeTable("DEFA", "com_use", fields);
    }

private:
    bool hadHost_ = false;
    std::string oldHost_;
};

TEST_F(DcoBlocks, CisImaGetsTheConnectionBlockInItsMemo) {
    const std::vector<TAdsFieldDef> fields = {chr("Naz", 30), memo("Dcom")};
    makeTable("OLD", "cis_ima", fields, false);
    fill(conIcoOld, "cis_ima", {{txt("Obec"), txt("[OPTIONS]\r\nStary=1")}});
    makeTable("DEFA", "cis_ima", fields, false);

    EXPECT_TRUE(transfer(conIcoOld, "cis_ima", "cis_ima", "m")) << msg;
    // The block replaces the old memo entirely, so Stary=1 is gone. DcoHos carries the host set by
    // the fixture, and no line break follows the last line.
    EXPECT_EQ(readText(conNew, "cis_ima", "Dcom"),
              std::vector<std::string>{"[OPTIONS]\r\nDcoTen=\r\nDcoHos=dco.test.example\r\nDcoPor=22"});
}

TEST_F(DcoBlocks, ComUseGetsTheAccountOfTheMunicipality) {
    comUse();
    EXPECT_TRUE(transfer(conIcoOld, "com_use", "com_use", "i")) << msg;
    // The part after "kox." belongs to the organisation number that the fixture uses by default.
    // Both records get the same block, whatever their Use says.
    const std::string block = "[OPTIONS]\r\nPE=E\r\nDcoUse=kox.cakany\r\nDcoPas=";
    EXPECT_EQ(readText(conNew, "com_use", "Acc"), (std::vector<std::string>{block, block}));
}

// Runs with an organisation number for which there is no user name, by handing another number to
// the base fixture.
class DcoBlocksOutsideTheTable : public DcoBlocks {
protected:
    DcoBlocksOutsideTheTable() : DcoBlocks("12345678") {}
};

TEST_F(DcoBlocksOutsideTheTable, ComUseOfAnotherOrganisationCarriesTheBareUserName) {
    comUse();
    EXPECT_TRUE(transfer(conIcoOld, "com_use", "com_use", "i")) << msg;
    // Without an entry for the number the prefix "kox." stays alone; the transfer still succeeds
    // and writes the block.
    const std::string block = "[OPTIONS]\r\nPE=E\r\nDcoUse=kox.\r\nDcoPas=";
    EXPECT_EQ(readText(conNew, "com_use", "Acc"), (std::vector<std::string>{block, block}));
}

}  // namespace
}  // namespace transfer_test
