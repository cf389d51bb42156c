// The common database of a sample: banks and the code lists of the budget classification.
#include "SampleParts.h"
#include "TableWriter.h"
#include "Templates.h"

namespace sample {

namespace {

// Fills a code list whose tables differ only in the name of the code column; the name always goes
// to Naz.
void writeCodes(TAdsConnection& con, const char* table, const char* codeField, const std::vector<Code>& codes) {
    TableWriter w(con, table);
    for (const auto& c : codes) w.add({{codeField, c.code}, {"Naz", c.name}});
    w.close();
}

}  // namespace

// Creates the common database and fills its tables one after another over a single connection.
// createDatabase has to run before Connect, which opens the database it made. Each writer is
// closed before the next table starts and before Disconnect.
void buildCommonDatabase(const SampleContext& ctx) {
    const std::string dir = ctx.versionDirWin + "\\COMMON";
    createDatabase(ctx.version, catalogue::DatabaseKind::Common, dir);
    TAdsConnection con;
    con.ConnectPath = dir + "\\" + ctx.version.common.fileName;
    con.Connect();
    {
        TableWriter w(con, "cis_ban");
        for (const auto& b : banks()) w.add({{"Ban", b.code}, {"Naz", b.name}, {"Swi", b.bic}, {"Mes", b.city}});
        w.close();
    }
    {
        TableWriter w(con, "cis_zau");
        for (const auto& p : postingPatterns()) {
            // "name|debit|credit"
            const auto a = p.name.find('|');
            const auto b = p.name.find('|', a + 1);
            // "Došlá faktúra|518001|321001" gives Naz "Došlá faktúra", Md 518001 and Dal 321001.
            // The split relies on two bars in each entry.
            w.add({{"Kod", p.code},
                   {"Naz", p.name.substr(0, a)},
                   {"Md", p.name.substr(a + 1, b - a - 1)},
                   {"Dal", p.name.substr(b + 1)}});
        }
        w.close();
    }
    writeCodes(con, "roz_dru", "Dru", budgetKinds());
    {
        TableWriter w(con, "roz_eko");
        for (const auto& c : economicItems())
            w.add({{"Eko", c.code}, {"Naz", c.name}, {"Dru", std::string(c.code[0] < '6' ? "P" : "V")}});
        w.close();
    }
    writeCodes(con, "roz_fun", "Fun", functionalItems());
    writeCodes(con, "roz_odd", "Odd", divisions());
    writeCodes(con, "roz_ria", "Ria", statementRows());
    writeCodes(con, "roz_zdr", "Zdr", fundingSources());
    {
        TableWriter w(con, "ram_uct");
        for (const auto& a : chartOfAccounts())
            w.add({{"Uct", a.account}, {"Naz", a.name}, {"Typ", a.type}, {"Syn", a.account.substr(0, 3)}});
        w.close();
    }
    con.Disconnect();
}

}  // namespace sample
