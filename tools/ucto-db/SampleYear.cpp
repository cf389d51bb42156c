// One accounting year of a sample: chart of accounts, budget, books, journals, invoices and the
// cash book, with the journal groups and invoice partners the migration has to deal with.
#include <algorithm>

#include "SampleParts.h"
#include "TableWriter.h"
#include "Templates.h"

namespace sample {

namespace {

// A copy private to this source file; the unnamed namespace keeps it from clashing with the one
// beside the organisation code. Numbers wider than the width are not shortened.
std::string pad(long long n, int width) {
    std::string s = std::to_string(n);
    return s.size() < static_cast<size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

// Holds pointers to string literals, so comparisons must go through std::string, as the kni_zoz
// block does; comparing the pointers would not compare the text.
struct Book {
    const char* code;
    const char* name;
    const char* type;  // B bank, P cash, F invoices, I internal
    const char* account;
};
// The journal loop picks a book with n % 6, so that number has to change together with the length
// of this table.
const Book kBooks[] = {
    // clang-format off
    {"BAN1", "Bežný účet", "B", "221001"},       {"BAN2", "Dotačný účet", "B", "221002"},
    {"POK1", "Pokladnica", "P", "211001"},       {"FAP", "Došlé faktúry", "F", "321001"},
    {"FAV", "Odoslané faktúry", "F", "311001"},  {"INT", "Interné doklady", "I", ""},
    // clang-format on
};

// One journal group to write: its key, how many rows in each journal.
struct Group {
    std::string rok;  // "" stands for an empty year
    std::string den, dok;
    // Tells apart groups that share Rok, Den and Dok; ordinary groups use 1.
    int dok2;
    // Zero leaves the group out of that journal.
    int uctRows, rozRows;
};

// Keeps both journals open at once so that a group can be written to each under the same key. It
// holds the caller's random source by reference, so that source must outlive it, and its draws
// advance the stream the rest of the year uses.
class JournalWriter {
public:
    // budgetIds must be at least 1, because rozRow divides by it.
    JournalWriter(TAdsConnection& con, int year, Random& r, int budgetIds)
        : uct_(con, "den_uct"), roz_(con, "den_roz"), year_(year), r_(r), budgetIds_(budgetIds) {}

    // Row numbers start at 1 in each journal separately, so a group with two general rows and one
    // budget row has Por 1, 2 and Por 1.
    void group(const Group& g) {
        for (int i = 0; i < g.uctRows; ++i) uctRow(g, i + 1);
        for (int i = 0; i < g.rozRows; ++i) rozRow(g, i + 1);
    }
    long long rows() const { return uct_.written() + roz_.written(); }
    void close() {
        uct_.close();
        roz_.close();
    }

private:
    // An empty year is passed as a default Value, not as an empty text.
    Value rok(const Group& g) { return g.rok.empty() ? Value() : text(g.rok); }
    // Uses the year of the database even for a group whose Rok is another year or empty, so such
    // groups are misplaced by Rok alone. Days stop at 28 to be valid in every month.
    Date date() { return Date{year_, r_.between(1, 12), r_.between(1, 28)}; }
    void uctRow(const Group& g, int por) {
        const auto& accounts = chartOfAccounts();
        // Drawn once and kept, because Dat and Obd have to agree: a date in March gives "03".
        const Date d = date();
        uct_.add({{"Rok", rok(g)},
                  {"Den", text(g.den)},
                  {"Dok", text(g.dok)},
                  {"Dok2", whole(g.dok2)},
                  {"Por", whole(por)},
                  {"Dat", d},
                  {"Obd", text(pad(d.month, 2))},
                  {"Md", text(r_.pick(accounts).account)},
                  {"Dal", text(r_.pick(accounts).account)},
                  {"Sum", amount(r_.amount(1, 5000))},
                  {"Str", text(r_.pick(costCentres()).code)},
                  {"Pop", text(r_.pick(lineTexts()))}});
    }
    void rozRow(const Group& g, int por) {
        const Date d = date();
        // Walks through 1 to budgetIds and starts again: with 30 ids, 30 is followed by 1. The ids
        // therefore match those written to roz_osn, unless the plan leaves that table empty.
        rozCounter_ = rozCounter_ % budgetIds_ + 1;
        roz_.add({{"Rok", rok(g)},
                  {"Den", text(g.den)},
                  {"Dok", text(g.dok)},
                  {"Dok2", whole(g.dok2)},
                  {"Por", whole(por)},
                  {"Dat", d},
                  {"Obd", text(pad(d.month, 2))},
                  {"Id", whole(rozCounter_)},
                  {"Fun", text(r_.pick(functionalItems()).code)},
                  {"Eko", text(r_.pick(economicItems()).code)},
                  {"Zdr", text("41")},
                  {"Sum", amount(r_.amount(1, 5000))},
                  {"Pop", text(r_.pick(lineTexts()))}});
    }

    TableWriter uct_, roz_;
    int year_;
    Random& r_;
    int budgetIds_;
    // Carries on from group to group, so short groups still reach all ids in turn.
    int rozCounter_ = 0;
};

// Groups whose year is wrong or empty, some of them colliding with groups of the year.
std::vector<Group> misplacedGroups(int year) {
    // The fields are rok, den, dok, dok2, general rows and budget rows. These Dok values have four
    // digits after the hyphen and ordinary ones at least six, so the two sets cannot meet. In
    // total they add 11 general and 3 budget rows.
    const std::string y = yearText(year), prev = yearText(year - 1), next = yearText(year + 1);
    return {
        {prev, "INT", "I-9001", 1, 2, 0},  // another year, no collision: keeps Dok2 1
        {"", "INT", "I-9002", 1, 2, 1},    // empty year, in both journals
        {y, "BAN1", "B1-9003", 3, 1, 0},   // the year holds Dok2 3 and 4 ...
        {y, "BAN1", "B1-9003", 4, 1, 0},   {prev, "BAN1", "B1-9003", 3, 2, 1},  // ... so this group moves to Dok2 5
        {y, "FAP", "FP-9004", 1, 0, 1},     // the year holds Dok2 1 in the budget journal ...
        {next, "FAP", "FP-9004", 1, 1, 0},  // ... so a group of the next year moves to Dok2 2
        {y, "POK1", "P-9005", 1, 1, 0},     // empty year colliding with the year's group
        {"", "POK1", "P-9005", 1, 1, 0},
    };
}

// What an invoice header repeats about its partner. There is no bank data here; the IBAN is looked
// up in the register by ico.
struct Partner {
    std::string ico, icd, dic, name;
};

}  // namespace

// Fills the year database table by table from one random stream, closing each block's writers
// before the next begins. The order of blocks matters for repeatable output, and a table the plan
// leaves empty draws nothing, which shifts the values after it. The journals use budgetIds, so it
// must match the range written to roz_osn.
long long buildYearDatabase(const SampleContext& ctx, const Organisation& org, const YearPlan& plan) {
    const std::string dir = ctx.versionDirWin + "\\" + org.municipality.ico + "\\ROK-" + yearText(plan.year);
    createDatabase(ctx.version, catalogue::DatabaseKind::Year, dir);
    Random r = Random::forPart(ctx.options.seed, 1000 + org.index, plan.year);
    // Zero or a negative row count selects the default size.
    const int journalRows = ctx.options.rows > 0 ? ctx.options.rows : kDefaultJournalRows;
    // 10000 rows give 40 ids. The lower bound of 20 keeps the modulo in JournalWriter valid, and
    // the cap of 5000 stays below the ids used for removed items.
    const int budgetIds = std::min(20 + journalRows / 500, 5000);
    const int invoices = std::max(24, journalRows / 8);
    const int cashDocs = std::max(6, journalRows / 10);
    const int year = plan.year;

    TAdsConnection con;
    con.ConnectPath = dir + "\\" + ctx.version.year.fileName;
    con.Connect();
    {
        // An opening amount goes on one side only: PocMd for type A, PocDal for type P, zero on
        // both for other types. The unused side draws no number.
        TableWriter w(con, "uct_osn");
        for (const auto& a : chartOfAccounts())
            w.add({{"Uct", text(a.account)},
                   {"Naz", text(a.name)},
                   {"Typ", text(a.type)},
                   {"Syn", text(a.account.substr(0, 3))},
                   {"PocMd", amount(a.type == "A" ? r.amount(100, 200000) : 0.0)},
                   {"PocDal", amount(a.type == "P" ? r.amount(100, 200000) : 0.0)}});
        w.close();
    }
    {
        TableWriter w(con, "roz_osn");
        if (!plan.emptyRozOsn)
            for (int id = 1; id <= budgetIds; ++id) {
                // The lists are reused in turn, starting from id 1. The fixed moduli 10 and 3 need
                // at least that many functional items and funding sources.
                const auto& eko = economicItems()[(id - 1) % economicItems().size()];
                // Kept in a variable because Upr is built on it: the amended amount is the
                // approved one plus 0 to 2000, so never lower.
                const double approved = r.amount(200, 80000);
                w.add({{"Id", whole(id)},
                       {"Fun", text(functionalItems()[(id - 1) % 10].code)},
                       {"Eko", text(eko.code)},
                       {"Zdr", text(fundingSources()[(id - 1) % 3].code)},
                       {"Prg", text(programmes()[(id - 1) % programmes().size()].code)},
                       {"Kap", text(chapters()[(id - 1) % chapters().size()].code)},
                       {"Naz", text(eko.name)},
                       {"Sch", amount(approved)},
                       {"Upr", amount(approved + r.amount(0, 2000))}});
            }
        w.close();
    }
    {
        // Budget changes; some name items the outline does not have (removed items).
        TableWriter w(con, "roz_osu");
        for (int i = 1; i <= std::max(6, budgetIds / 2); ++i) {
            // Every fourth change is an orphan: i = 4 gets id 9004, above the highest possible
            // budget id of 5000, so it can never hit a real item.
            const bool orphan = i % 4 == 0;
            w.add({{"Id", whole(orphan ? 9000 + i : r.between(1, budgetIds))},
                   {"Por", whole(i)},
                   {"Dat", Date{year, r.between(2, 12), r.between(1, 28)}},
                   {"Sum", amount(r.amount(-3000, 3000))},
                   {"Pop", text(orphan ? "Zmena rozpočtu - zrušená položka" : "Zmena rozpočtu uznesením OZ")}});
        }
        w.close();
    }
    {
        TableWriter w(con, "kni_zoz");
        if (!plan.emptyKniZoz)
            for (const Book& b : kBooks) {
                const bool bank = std::string(b.type) == "B";
                // Drawn once so that bUct and the IBAN of 1.5 hold the same number; books that are
                // not bank books draw nothing.
                const std::string account = bank ? r.digits(10) : "";
                w.add({{"Kni", text(b.code)},
                       {"Naz", text(b.name)},
                       {"Typ", text(b.type)},
                       {"Uct", text(b.account)},
                       {"bBac", text(bank ? "0200" : "")},
                       {"bUct", text(account)},
                       {"kIba", text(bank && ctx.v15 ? slovakIban("0200", "000000", account) : "")}});
            }
        w.close();
    }

    long long journal = 0;
    {
        // Misplaced groups exist in 1.4 only and come on top of the requested size, since
        // uctWritten counts ordinary groups alone.
        JournalWriter jw(con, year, r, budgetIds);
        if (!ctx.v15)
            for (const Group& g : misplacedGroups(year)) jw.group(g);
        // Ordinary groups of 1 to 4 rows until the general journal has its rows.
        int uctWritten = 0;
        for (int n = 1; uctWritten < journalRows; ++n) {
            const Book& b = kBooks[n % 6];
            // The last group is cut to fit, so the ordinary general rows reach journalRows
            // exactly: with two left, a draw of 4 becomes 2.
            const int rows = std::min(r.between(1, 4), journalRows - uctWritten);
            // n = 7 falls on BAN2 and gives "BA-000007". Both bank books share the prefix, but n
            // is never repeated, so Dok stays unique. Only odd n gets budget rows, half the
            // general ones but at least one: 1, 1, 1 and 2 for 1 to 4 rows.
            Group g{yearText(year),
                    b.code,
                    std::string(b.code).substr(0, 2) + "-" + pad(n, 6),
                    1,
                    rows,
                    n % 2 ? std::max(1, rows / 2) : 0};
            jw.group(g);
            uctWritten += rows;
        }
        journal = jw.rows();
        jw.close();
    }
    {
        // The monthly totals are drawn on their own and are not sums of the journal rows above, so
        // the two should not be expected to match.
        TableWriter ucm(con, "den_ucm");
        const auto& accounts = chartOfAccounts();
        for (int m = 1; m <= 12; ++m)
            for (size_t a = 4; a < accounts.size(); a += 3)
                ucm.add({{"Obd", text(pad(m, 2))},
                         {"Uct", text(accounts[a].account)},
                         {"Md", amount(r.amount(0, 20000))},
                         {"Dal", amount(r.amount(0, 20000))}});
        ucm.close();
        TableWriter rom(con, "den_rom");
        for (int m = 1; m <= 12; ++m)
            for (int id = 1; id <= std::min(budgetIds, 10); ++id)
                rom.add({{"Obd", text(pad(m, 2))}, {"Id", whole(id)}, {"Sum", amount(r.amount(0, 8000))}});
        rom.close();
    }

    if (!plan.emptyFakEvi) {
        // Partners: every kind of the register, and one the register does not know.
        std::vector<Partner> partners;
        // Relies on makeOrganisation placing its eight special firms first; a shorter register
        // would be read out of bounds.
        for (size_t i = 0; i < 8; ++i) {
            const Firm& f = org.firms[i];
            partners.push_back({f.ico, f.icd, f.dic, f.name});
        }
        partners.push_back({org.unknownPartnerIco, "SK2021" + r.digits(6), "2021" + r.digits(6), "Neznámy dodávateľ"});
        // A second partner outside the list, made by changing the last character: "41234567"
        // becomes "41234569". It has a foreign VAT number and no tax number.
        partners.push_back({org.unknownPartnerIco.substr(0, 7) + "9", "AT" + r.digits(8), "", "Porr Bau GmbH"});
        // The order matters: odd positions are the kinds ending in P, which k % 2 uses below to
        // choose the account.
        const char* kinds[] = {"FaV", "FaP", "DoV", "DoP"};

        TableWriter evi(con, "fak_evi"), poh(con, "fak_poh"), roz(con, "fak_roz");
        int numbers[4] = {0, 0, 0, 0};
        // Ten partners times four kinds give 40 invoices that cover each pair once: n = 0 to 3 is
        // the first partner in all four kinds, n = 4 to 7 the second. Only later invoices pick a
        // partner at random, and the loop runs to 40 even when fewer invoices were asked for.
        const int systematic = static_cast<int>(partners.size()) * 4;
        for (int n = 0; n < std::max(invoices, systematic); ++n) {
            const int k = n % 4;
            const Partner& p =
                n < systematic ? partners[n / 4] : partners[r.between(0, static_cast<int>(partners.size()) - 1)];
            // Takes the first and third letter of the kind, the short year and a counter of its
            // own per kind, so the first FaV of 2016 is "FV-1600001".
            const std::string dok = std::string(kinds[k]).substr(0, 1) + std::string(kinds[k]).substr(2, 1) + "-" +
                                    yearText(year).substr(2) + pad(++numbers[k], 5);
            const Date issued{year, r.between(1, 12), r.between(1, 28)};
            double base = 0, vat = 0;
            // One to three lines in turn. Since 3 and 4 share no factor, each kind meets each line
            // count within twelve invoices.
            const int lines = 1 + n % 3;
            for (int l = 1; l <= lines; ++l) {
                // Line 1: standard rate; line 2: exempt (no VAT); line 3: reduced rate.
                const int rate = l == 1 ? 20 : l == 2 ? 0 : 10;
                const double zak = r.amount(10, 3000);
                // Lines of 100, 50 and 200 carry 20, 0 and 20 of tax, so the header gets 390 with
                // 40 of tax. Nothing is rounded at this point.
                const double dph = zak * rate / 100.0;
                base += zak;
                vat += dph;
                poh.add({{"Fak", text(kinds[k])},
                         {"Dok", text(dok)},
                         {"Por", whole(l)},
                         {"Pop", text(r.pick(lineTexts()))},
                         {"Zak", amount(zak)},
                         {"dSad", whole(rate)},
                         {"Dph", amount(dph)},
                         // what data version 1.4 held; the migration recomputes it
                         {"Vyk1", text(ctx.v15 ? "" : (rate ? "A1" : ""))},
                         {"Uct", text(k % 2 ? "518001" : "633001")}});
                roz.add({{"Fak", text(kinds[k])},
                         {"Dok", text(dok)},
                         {"Por", whole(l)},
                         {"Id", whole(r.between(1, budgetIds))},
                         {"Sum", amount(zak + dph)}});
            }
            // Stays empty in 1.4, for a partner the register lacks and for a firm without an IBAN.
            std::string iban;
            if (ctx.v15)
                for (const Firm& f : org.firms)
                    if (f.ico == p.ico) iban = f.iban;
            // Written after its lines because the totals are known only now. The due date is 14
            // days on but stays in the month: the 5th gives the 19th, the 20th gives the 28th. Uhr
            // is zero for every fifth invoice and the full total otherwise.
            evi.add({{"Fak", text(kinds[k])},
                     {"Dok", text(dok)},
                     {"Ico", text(p.ico)},
                     {"Icd", text(p.icd)},
                     {"Dic", text(p.dic)},
                     {"Naz", text(p.name)},
                     {"Var", text(yearText(year) + pad(n + 1, 6))},
                     {"dVys", issued},
                     {"dSpl", Date{issued.year, issued.month, std::min(28, issued.day + 14)}},
                     {"Sum", amount(base + vat)},
                     {"Dph", amount(vat)},
                     {"Uhr", amount(n % 5 ? base + vat : 0.0)},
                     {"bIba", text(iban)}});
        }
        evi.close();
        poh.close();
        roz.close();
    }

    if (!plan.emptyPokEvi) {
        TableWriter evi(con, "pok_evi"), poh(con, "pok_poh");
        for (int n = 1; n <= cashDocs; ++n) {
            // Every third document is income. Both kinds share one counter, so the numbers run
            // PV-00001, PV-00002, PP-00003.
            const bool income = n % 3 == 0;
            const std::string dok = std::string(income ? "PP" : "PV") + "-" + pad(n, 5);
            const int lines = 1 + n % 2;
            double total = 0;
            for (int l = 1; l <= lines; ++l) {
                const double sum = r.amount(2, 400);
                total += sum;
                // The cash account 211001, the one book POK1 names, stands on Md for income and on
                // Dal for expense.
                poh.add({{"Pok", text("POK1")},
                         {"Dok", text(dok)},
                         {"Por", whole(l)},
                         {"Pop", text(r.pick(lineTexts()))},
                         {"Sum", amount(sum)},
                         {"Md", text(income ? "211001" : "501001")},
                         {"Dal", text(income ? "633001" : "211001")}});
            }
            // The header follows its lines, as it needs their sum.
            evi.add({{"Pok", text("POK1")},
                     {"Dok", text(dok)},
                     {"Dat", Date{year, r.between(1, 12), r.between(1, 28)}},
                     {"Typ", text(income ? "P" : "V")},
                     {"Naz", text(r.pick(firstNames()) + " " + r.pick(surnames()))},
                     {"Sum", amount(total)},
                     {"Dap", text(ctx.v15 ? "0" : "")}});
        }
        evi.close();
        poh.close();
    }
    {
        TableWriter w(con, "roz_pro");
        for (const auto& p : programmes())
            w.add({{"Prg", text(p.code)}, {"Naz", text(p.name)}, {"Sum", amount(r.amount(1000, 150000))}});
        w.close();
    }
    {
        // These are the three rates the invoice lines use, so a change to either place has to be
        // made in both.
        TableWriter w(con, "cis_dan");
        w.add({{"Sad", whole(20)}, {"Naz", text("Základná sadzba DPH")}, {"dOd", Date{2011, 1, 1}}});
        w.add({{"Sad", whole(10)}, {"Naz", text("Znížená sadzba DPH")}, {"dOd", Date{2011, 1, 1}}});
        w.add({{"Sad", whole(0)}, {"Naz", text("Oslobodené od DPH")}, {"dOd", Date{2004, 5, 1}}});
        w.close();
    }
    // Earlier years of a 1.5 sample get no rows here. emptyKoe is not consulted, as it concerns
    // the organisation database of 1.4.
    if (ctx.v15 && year >= 2016) {
        // Data version 1.5 keeps the coefficients per year.
        for (const char* table : {"cis_koe", "cis_kop"}) {
            TableWriter w(con, table);
            for (int i = 1; i <= 3; ++i)
                w.add({{"Kod", text("K" + std::to_string(i))},
                       {"Naz", text("Koeficient pre odpočet DPH")},
                       {"Koe", amount(0.25 * i)},
                       {"dOd", Date{year, 1, 1}},
                       {"Uct", text("343001")}});
            w.close();
        }
    }
    con.Disconnect();

    // Settings of the year: DcoPok inside and outside the accepted range, and empty.
    static const char* const kDcoPok[] = {"45", "", "30", "31", "49", "50", "4", "310"};
    IniText ini;
    ini.set("OPTIONS", "PrgRoz", "1");
    // Organisation 0 starts at "45" and organisation 1 at "31". The step of 3 shares no factor
    // with 8, so eight organisations in a row cover all eight values within one year; 1.5 uses
    // "31" throughout.
    ini.set("OPTIONS", "DcoPok", ctx.v15 ? "31" : kDcoPok[(org.index * 3 + plan.yearIndex) % 8]);
    ini.set("OPTIONS", "Uzav", plan.year < ctx.options.lastYear ? "1" : "0");
    ini.write(dir + "\\ucicorok.ini");
    // Includes the misplaced groups, so a 1.4 year reports 14 rows more than its ordinary groups
    // hold.
    return journal;
}

}  // namespace sample
