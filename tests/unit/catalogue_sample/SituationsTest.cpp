// The sample holds every situation the migration acts on, found by queries on the files (not
// taken from the generator's plan).
#include <algorithm>
#include <map>
#include <set>

#include "SampleFixture.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/VersionInfo.h"
#include "uFunkcie.h"

namespace sampletest {
namespace {

// The invoice lookup of the migration, on the old year database.
const std::vector<std::string> kInvoicePartner = {
    " SELECT ",
    "   ISNULL(C.Icd,E.Icd) AS \"Icd\",ISNULL(C.Dic,E.Dic) AS \"Dic\" ",
    " FROM fak_evi E ",
    " LEFT JOIN LinkIco.Cis_Fir C ON (C.Ico=E.Ico) ",
    " WHERE Fak=:Fak AND Dok=:Dok ",
};

// The shapes of the Icd value that the sample's invoices must show between them.
enum class PartnerKind { Domestic, BareSk, LowerSk, Foreign, NoVatNumber };

// The order of the tests matters: "SK" alone also starts with "SK", so it must be caught before
// the prefix test or it would count as Domestic. "SK" followed by digits gives Domestic, "sk" with
// or without digits gives LowerSk, and everything else, including the mixed "Sk", ends as Foreign.
PartnerKind kindOf(const std::string& icd) {
    if (icd.empty()) return PartnerKind::NoVatNumber;
    if (icd == "SK") return PartnerKind::BareSk;
    if (icd.rfind("SK", 0) == 0) return PartnerKind::Domestic;
    if (icd.rfind("sk", 0) == 0) return PartnerKind::LowerSk;
    return PartnerKind::Foreign;
}

// SetUp runs before each test, so every test of this group builds and queries a fresh sample with
// the default options in its own directory.
class DefaultSample : public SampleTest {
protected:
    void SetUp() override { build(sample::SampleOptions{}); }
};

// Works out the expected partner of each invoice by hand, from a map of the organisation's
// register, and compares it with what the join through LinkIco returns from the year database.
TEST_F(DefaultSample, InvoicePartnersComeFromTheRegisterThroughLinkIco) {
    auto org = connect(orgDir(0) + "\\ucico.add");
    std::map<std::string, std::string> registerIcd;
    for (const auto& r : queryRows(*org, {"SELECT Ico, Icd FROM cis_fir"})) registerIcd[r[0]] = r[1];
    org->Disconnect();

    auto year = connect(yearDir(0, 2016) + "\\ucicorok.add");
    std::set<PartnerKind> fapKinds;
    int fromRegister = 0, fromHeader = 0;
    const auto invoices = queryRows(*year, {"SELECT Fak, Dok, Ico, Icd FROM fak_evi"});
    ASSERT_FALSE(invoices.empty());
    for (const auto& inv : invoices) {
        const auto rows = queryRows(*year, kInvoicePartner, {{"Fak", inv[0]}, {"Dok", inv[1]}});
        // Exactly one row also proves that Fak with Dok is unique in fak_evi and that Ico is
        // unique in the register, since a duplicate would multiply the joined rows. The assertion
        // stops the test before rows[0] is read from an empty result.
        ASSERT_EQ(rows.size(), 1u) << inv[0] << " " << inv[1];
        auto known = registerIcd.find(inv[2]);
        // the register's value when the partner is known, the invoice's own otherwise
        EXPECT_EQ(rows[0][0], known != registerIcd.end() ? known->second : inv[3]) << inv[1];
        (known != registerIcd.end() ? fromRegister : fromHeader)++;
        // Only invoices of the kind "FaP" have to cover the partner kinds; the others are still
        // checked for the right value above.
        if (inv[0] == "FaP") fapKinds.insert(kindOf(rows[0][0]));
    }
    EXPECT_GT(fromRegister, 0);
    EXPECT_GT(fromHeader, 0);
    // The sets must be equal, so one missing kind in the sample fails the test even if every
    // lookup was right.
    EXPECT_EQ(fapKinds, (std::set<PartnerKind>{PartnerKind::Domestic, PartnerKind::BareSk, PartnerKind::LowerSk,
                                               PartnerKind::Foreign, PartnerKind::NoVatNumber}));
    year->Disconnect();
}

// The two lookups of the record conversion, as the migration runs them on the old databases.
TEST_F(DefaultSample, BudgetAndIbanLookupsAnswerOnTheOldDatabases) {
    auto year = connect(yearDir(0, 2016) + "\\ucicorok.add");
    std::set<std::string> outline;
    for (const auto& r : queryRows(*year, {"SELECT Id FROM roz_osn"})) outline.insert(r[0]);
    int missing = 0;
    for (const auto& r : queryRows(*year, {"SELECT Id FROM roz_osu"})) {
        // The lookup under test is run once for each roz_osu row and compared with the set of
        // roz_osn Ids read beforehand, so both ways of finding an Id must agree.
        const bool found = !queryRows(*year, {"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id"}, {{"Id", r[0]}}).empty();
        EXPECT_EQ(found, outline.count(r[0]) == 1) << r[0];
        missing += !found;
    }
    // At least one roz_osu row must have no partner in roz_osn, otherwise the not-found answer
    // would never be exercised.
    EXPECT_GT(missing, 0);
    // The partner numbers are read while the year database is still connected; the lookups below
    // run on the organisation's database.
    const auto invoices = queryRows(*year, {"SELECT Ico FROM fak_evi"});
    year->Disconnect();

    auto org = connect(orgDir(0) + "\\ucico.add");
    std::map<std::string, std::string> iban;
    for (const auto& r : queryRows(*org, {"SELECT Ico, bIba FROM cis_fir"})) iban[r[0]] = r[1];
    std::set<std::string> kinds;
    for (const auto& inv : invoices) {
        const auto rows = queryRows(*org, {"SELECT bIba FROM cis_fir WHERE Ico=:Ico"}, {{"Ico", inv[0]}});
        const std::string got = rows.empty() ? "" : rows[0][0];
        // The count is asked first because the index operator of a map would insert an empty entry
        // for an unknown partner.
        EXPECT_EQ(got, iban.count(inv[0]) ? iban[inv[0]] : "") << inv[0];
        // An unknown firm and a firm without IBAN both give an empty text, so only the absence of
        // a row tells them apart. The test wants to see both, and a filled IBAN as well.
        kinds.insert(rows.empty() ? "unknown firm" : got.empty() ? "no IBAN" : "IBAN");
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"unknown firm", "no IBAN", "IBAN"}));
    org->Disconnect();
}

TEST_F(DefaultSample, InvoiceLinesOfEveryKindWithAndWithoutVat) {
    auto year = connect(yearDir(0, 2016) + "\\ucicorok.add");
    for (const char* kind : {"FaV", "FaP", "DoV", "DoP"}) {
        // The helper count takes no parameters, so the kind is put into the statement as a quoted
        // literal.
        const std::string k = std::string("'") + kind + "'";
        EXPECT_GT(count(*year, "SELECT Count(*) FROM fak_poh WHERE Fak=" + k + " AND Dph<>0"), 0) << kind;
        EXPECT_GT(count(*year, "SELECT Count(*) FROM fak_poh WHERE Fak=" + k + " AND Dph=0"), 0) << kind;
    }
    EXPECT_GT(count(*year, "SELECT Count(*) FROM fak_poh WHERE dSad=10"), 0);
    EXPECT_GT(count(*year, "SELECT Count(*) FROM fak_poh WHERE dSad=20"), 0);
    year->Disconnect();
}

// Both sorts must occur in each organisation, not just somewhere in the sample, because every pass
// of the loop checks its own register.
TEST_F(DefaultSample, FirmsWithAndWithoutIban) {
    for (size_t i = 0; i < summary.organisations.size(); ++i) {
        auto org = connect(orgDir(static_cast<int>(i)) + "\\ucico.add");
        EXPECT_GT(count(*org, "SELECT Count(*) FROM cis_fir WHERE bIba=''"), 0) << i;
        EXPECT_GT(count(*org, "SELECT Count(*) FROM cis_fir WHERE bIba<>''"), 0) << i;
        org->Disconnect();
    }
}

// What each year database holds, by query.
struct YearContent {
    std::string org;
    int year;
    // Row counts of the tables named alike. The last two are derived: orphanRozOsu counts the
    // roz_osu rows whose Id is not in roz_osn, and misplaced the journal rows whose Rok differs
    // from the year in the directory name.
    long long kniZoz, fakEvi, pokEvi, rozOsn, rozOsu, orphanRozOsu, misplaced;
};

// Takes the years from the directories on disk rather than from the options, so it reports what
// was really built.
std::vector<YearContent> yearContents(const sample::SampleSummary& s) {
    std::vector<YearContent> out;
    for (const auto& ico : s.organisations)
        for (const auto& e : plat::listDirectory(s.versionDirectoryWin + "\\" + ico)) {
            if (!e.isDirectory || e.name.rfind("ROK-", 0) != 0) continue;
            auto con = connect(s.versionDirectoryWin + "\\" + ico + "\\" + e.name + "\\ucicorok.add");
            // Cuts off the four characters of "ROK-": "ROK-2016" gives "2016", used as text in the
            // query on Rok and as a number in the result. A directory with no number after the
            // prefix would make std::stoi throw.
            const std::string y = e.name.substr(4);
            // The values fill the struct by position, so their order must follow the order of its
            // fields.
            out.push_back({ico, std::stoi(y), count(*con, "SELECT Count(*) FROM kni_zoz"),
                           count(*con, "SELECT Count(*) FROM fak_evi"), count(*con, "SELECT Count(*) FROM pok_evi"),
                           count(*con, "SELECT Count(*) FROM roz_osn"), count(*con, "SELECT Count(*) FROM roz_osu"),
                           count(*con, "SELECT Count(*) FROM roz_osu WHERE Id NOT IN (SELECT Id FROM roz_osn)"),
                           count(*con, "SELECT Count(*) FROM wDen_UR WHERE Rok<>'" + y + "'")});
            con->Disconnect();
        }
    return out;
}

// Each condition needs one fitting year anywhere in the sample, and different conditions may be
// met by different years or organisations.
TEST_F(DefaultSample, YearsCoverEveryBranchOfTheMigrationPlan) {
    const auto years = yearContents(summary);
    auto any = [&](auto pred) { return std::any_of(years.begin(), years.end(), pred); };
    EXPECT_TRUE(any([](const YearContent& y) { return y.year < 2016; }));
    EXPECT_TRUE(any([](const YearContent& y) { return y.year >= 2016; }));
    EXPECT_TRUE(any([](const YearContent& y) { return y.kniZoz == 0; }));
    EXPECT_TRUE(any([](const YearContent& y) { return y.kniZoz > 0 && y.fakEvi == 0; }));
    EXPECT_TRUE(any([](const YearContent& y) { return y.kniZoz > 0 && y.fakEvi > 0 && y.pokEvi == 0; }));
    EXPECT_TRUE(any([](const YearContent& y) { return y.kniZoz > 0 && y.fakEvi > 0 && y.pokEvi > 0; }));
    EXPECT_TRUE(any([](const YearContent& y) { return y.rozOsn == 0 && y.rozOsu > 0; }));
    // An empty roz_osn would make every roz_osu row an orphan, so rozOsn > 0 is needed to single
    // out the case where only some are missing.
    EXPECT_TRUE(any([](const YearContent& y) { return y.rozOsn > 0 && y.orphanRozOsu > 0; }));
    EXPECT_TRUE(any([](const YearContent& y) { return y.misplaced > 0; }));
}

TEST_F(DefaultSample, CoefficientsOfTheOrganisationWithReservesAndOneEmpty) {
    std::vector<long long> koe;
    for (size_t i = 0; i < summary.organisations.size(); ++i) {
        auto org = connect(orgDir(static_cast<int>(i)) + "\\ucico.add");
        koe.push_back(count(*org, "SELECT Count(*) FROM cis_koe"));
        // Checked in every organisation, while cis_koe only has to be empty in at least one and
        // filled in at least one other.
        EXPECT_GT(count(*org, "SELECT Count(*) FROM cis_kop WHERE RezC1<>''"), 0);
        org->Disconnect();
    }
    EXPECT_TRUE(std::count(koe.begin(), koe.end(), 0) > 0);
    EXPECT_TRUE(std::any_of(koe.begin(), koe.end(), [](long long n) { return n > 0; }));
}

TEST_F(DefaultSample, InstallationFilesAndSettings) {
    const std::string inst = dir.win("QUARN\\MIRTEK");
    EXPECT_EQ(plat::IniFile(inst + "\\ucto.ini").readString("OPTIONS", "PathDat", ""), "C:\\UCTO");
    EXPECT_TRUE(plat::directoryExists("C:\\UCTO\\UCTO-D14\\COMMON"));
    EXPECT_TRUE(plat::fileExists("C:\\UCTO\\ucto-ver.inf"));
    EXPECT_TRUE(plat::fileExists(inst + "\\DEFA\\ICO\\ROK\\ucicorok.add"));
    std::map<std::string, std::string> version;
    ASSERT_EQ(plat::readVersionStrings(inst + "\\ucto.exe", "041B04E2", version), plat::VersionReadResult::Found);
    EXPECT_EQ(version["FileVersion"], "1.5.0.0");

    std::set<std::string> userNames, finKox, dcoPok;
    bool lowerHex = false;
    for (size_t i = 0; i < summary.organisations.size(); ++i) {
        const std::string ico = summary.organisations[i];
        EXPECT_EQ(ico.size(), 8u);
        // The sample needs organisations on both sides of this distinction: those for which
        // fDcoUserName answers "kox." and those for which it gives something else.
        userNames.insert(fDcoUserName(ico) == "kox." ? "outside" : "inside");
        plat::IniFile ini(orgDir(static_cast<int>(i)) + "\\ucico.ini");
        const std::string naz = ini.readString("OPTIONS", "Naz", "");
        // A set high bit marks a character outside ASCII, so every organisation's name must
        // contain at least one accented or other special letter.
        EXPECT_TRUE(std::any_of(naz.begin(), naz.end(), [](char c) { return (c & 0x80) != 0; })) << naz;
        EXPECT_NE(ini.readString("OPTIONS", "Obd", ""), "");
        // A missing key is kept apart from a key with a value, since reading with a default alone
        // would hide the difference.
        finKox.insert(ini.hasKey("OPTIONS", "FinKox") ? ini.readString("OPTIONS", "FinKox", "") : "missing");
        const std::string upo = ini.readString("UPOMIENKY", "UpoTh", "");
        // One organisation with a value purely in lower-case hexadecimal and with at least one
        // letter is enough: "12ab" counts, "1234" has no letter and "12AB" has characters outside
        // the set.
        lowerHex |= !upo.empty() && upo.find_first_of("abcdef") != std::string::npos &&
                    upo.find_first_not_of("0123456789abcdef") == std::string::npos;
        EXPECT_TRUE(plat::fileExists(orgDir(static_cast<int>(i)) + "\\fin_kon.txt"));
        EXPECT_TRUE(plat::fileExists(orgDir(static_cast<int>(i)) + "\\zos_def.ini"));
        // The default "?" keeps a missing DcoPok apart from one that is present but empty, which
        // the last check asks for.
        for (int y = 2014; y <= 2017; ++y)
            dcoPok.insert(
                plat::IniFile(yearDir(static_cast<int>(i), y) + "\\ucicorok.ini").readString("OPTIONS", "DcoPok", "?"));
    }
    EXPECT_EQ(userNames, (std::set<std::string>{"inside", "outside"}));
    EXPECT_TRUE(finKox.count("missing") && finKox.count("0") && finKox.count("1"));
    EXPECT_TRUE(lowerHex);
    // inside "31".."49", below, above, and empty
    EXPECT_TRUE(dcoPok.count("45") && dcoPok.count("") && dcoPok.count("30") && dcoPok.count("50"));
}

}  // namespace
}  // namespace sampletest
