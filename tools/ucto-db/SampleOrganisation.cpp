// One organisation of a sample: its firms, its database and its settings files.
#include <cstdio>

#include "SampleParts.h"
#include "TableWriter.h"
#include "Templates.h"

namespace sample {

namespace {

// Zero-fills on the left and never cuts: pad(12, 7) gives "0000012", while a number already wider
// than the width comes back whole.
std::string pad(long long n, int width) {
    std::string s = std::to_string(n);
    return s.size() < static_cast<size_t>(width) ? std::string(width - s.size(), '0') + s : s;
}

// Indexes inside the list return the entry unchanged. Past its end the modulo reuses an entry for
// the zip, post office and district, and the fields that must tell two municipalities apart are
// overwritten. The list must not be empty, since the modulo divides by its size.
Municipality municipalityAt(int index) {
    const auto& list = municipalities();
    if (index < static_cast<int>(list.size())) return list[index];
    // Beyond the list: ids outside the data-centre table, names still Slovak.
    Municipality m = list[index % list.size()];
    // The id names the organisation's directory, so it has to differ for each index; index 12
    // gives "90000012".
    m.ico = "9" + pad(index, 7);
    // Keep the five characters "Obec " in front, because buildOrganisationDatabase cuts them off
    // with substr(5) to get the bare name.
    m.name = "Obec Horná Ves č. " + std::to_string(index + 1);
    m.street = "Horná Ves " + std::to_string(index + 1);
    return m;
}

// Draws 16 digits, eight for ico and eight for dic, and builds icd from dic so that the two agree.
// The bank fields stay empty until giveAccount is called; special cases are made by changing the
// result afterwards.
Firm domestic(Random& r, const FirmName& n) {
    Firm f;
    f.ico = r.digits(8);
    f.dic = "20" + r.digits(8);
    f.icd = "SK" + f.dic;
    f.name = n.name;
    f.street = n.street;
    f.city = n.city;
    f.zip = n.zip;
    f.country = "SK";
    return f;
}

// Fills bank, account and iban together from one draw, so the IBAN contains the same bank code and
// account number as the separate fields. A firm that skips this call keeps all three empty.
void giveAccount(Random& r, Firm& f) {
    const Bank& b = r.pick(banks());
    f.bank = b.code;
    f.account = r.digits(10);
    f.iban = slovakIban(b.code, "000000", f.account);
}

// Koeficienty DPH: a few records; the reserves are used in data version 1.4 only.
void writeCoefficients(TAdsConnection& con, const char* table, int year, bool withReserves) {
    TableWriter w(con, table);
    const char* names[] = {"Koeficient pre odpočet DPH", "Koeficient - nehospodárska činnosť",
                           "Koeficient - zmiešané plnenia"};
    // The rows come out as K1 with 0.25, K2 with 0.50 and K3 with 0.75, all valid from 1 January
    // of the given year.
    for (int i = 0; i < 3; ++i) {
        Row row{{"Kod", text("K" + std::to_string(i + 1))},
                {"Naz", text(names[i])},
                {"Koe", amount(0.25 * (i + 1))},
                {"dOd", Date{year, 1, 1}},
                {"Uct", text("343001")}};
        // The reserve columns are appended before the row is added. Row 0 holds zeros in both
        // numeric reserves, and the later rows hold 1 and 1.5, then 2 and 3.
        if (withReserves) {
            row.push_back({"RezC1", text("rezerva")});
            row.push_back({"RezI1", whole(i)});
            row.push_back({"RezN1", amount(1.5 * i)});
        }
        w.add(row);
    }
    w.close();
}

}  // namespace

// The result depends only on the seed and the index. The order of the firms is part of the
// contract: buildYearDatabase takes the first eight by position as invoice partners, so the eight
// special cases must stay ahead of the ordinary suppliers.
Organisation makeOrganisation(const SampleContext& ctx, int index) {
    Organisation org;
    org.index = index;
    org.municipality = municipalityAt(index);
    org.emptyKoe = index == 1;
    // Partner data has its own stream, marked 'F', apart from the 'O' stream of the organisation
    // database and the year streams. Within it the order of draws counts: a firm inserted in the
    // middle changes the digits of those after it.
    Random r = Random::forPart(ctx.options.seed, 1000 + index, 'F');

    const auto& names = firmNames();
    const auto& foreign = foreignFirmNames();
    // The register holds every kind of partner the invoice rules tell apart.
    Firm f = domestic(r, names[0]);  // domestic VAT payer with an IBAN
    giveAccount(r, f);
    org.firms.push_back(f);
    f = domestic(r, names[1]);  // domestic VAT payer without a bank account on record
    org.firms.push_back(f);
    f = domestic(r, names[3]);  // tax number but no VAT number
    f.icd.clear();
    giveAccount(r, f);
    org.firms.push_back(f);
    f = domestic(r, names[4]);  // VAT number entered as the bare country code
    // Only icd is replaced; dic keeps its full ten digits, so the firm still has a usable tax
    // number beside a VAT field that is not empty.
    f.icd = "SK";
    giveAccount(r, f);
    org.firms.push_back(f);
    // The values are positional and must follow the field order of Firm. Braces also fix the
    // evaluation from left to right, so the ico digits are drawn before those of icd.
    f = Firm{r.digits(8),
             "CZ" + r.digits(8),
             "",
             foreign[0].name,
             foreign[0].street,
             foreign[0].city,
             foreign[0].zip,
             "CZ",
             "",
             "",
             ""};  // foreign with an IBAN of its own country
    // Four fixed characters and 20 digits give the 24 characters of a Czech IBAN. Bank and account
    // stay empty, so this firm has an IBAN without the separate fields.
    f.iban = "CZ65" + r.digits(20);
    org.firms.push_back(f);
    f = Firm{r.digits(8),
             "HU" + r.digits(8),
             "",
             foreign[1].name,
             foreign[1].street,
             foreign[1].city,
             foreign[1].zip,
             "HU",
             "",
             "",
             ""};  // foreign without an IBAN
    org.firms.push_back(f);
    f = domestic(r, names[5]);  // VAT number written in lower case
    // The digits are those of dic, as for any domestic firm; only the case of the prefix differs.
    f.icd = "sk" + f.dic;
    giveAccount(r, f);
    org.firms.push_back(f);
    f = domestic(r, names[10]);  // a person: neither VAT nor tax number
    f.icd.clear();
    f.dic.clear();
    org.firms.push_back(f);
    // Uses names 6 to 9, which brings the register to twelve firms. About three in four get an
    // account, so the ordinary suppliers can fall on either side too.
    for (size_t i = 0; i < 4; ++i) {  // and ordinary suppliers
        f = domestic(r, names[6 + i]);
        if (r.chance(75)) giveAccount(r, f);
        org.firms.push_back(f);
    }
    // Must stay eight characters long: buildYearDatabase keeps the first seven and changes the
    // last to make a second unknown partner.
    org.unknownPartnerIco = "4" + r.digits(7);
    return org;
}

// Creates the database, fills its tables one writer at a time, disconnects, and then writes the
// settings files beside it. One random stream runs through all of it, so moving a block that draws
// changes the values after it. The branches on the data version draw nothing, which keeps names
// and amounts alike in both versions for the same options.
void buildOrganisationDatabase(const SampleContext& ctx, const Organisation& org) {
    const Municipality& m = org.municipality;
    const std::string dir = ctx.versionDirWin + "\\" + m.ico;
    createDatabase(ctx.version, catalogue::DatabaseKind::Organisation, dir);
    Random r = Random::forPart(ctx.options.seed, 1000 + org.index, 'O');

    TAdsConnection con;
    con.ConnectPath = dir + "\\" + ctx.version.organisation.fileName;
    con.Connect();
    {
        TableWriter w(con, "cis_fir");
        for (const Firm& f : org.firms)
            w.add({{"Ico", text(f.ico)},
                   {"Icd", text(f.icd)},
                   {"Dic", text(f.dic)},
                   {"Naz", text(f.name)},
                   {"Uli", text(f.street)},
                   {"Mes", text(f.city)},
                   {"Psc", text(f.zip)},
                   {"Sta", text(f.country)},
                   {"Tel", text("+421 " + r.digits(3) + " " + r.digits(3) + " " + r.digits(3))},
                   {"bBac", text(f.bank)},
                   {"bUct", text(f.account)},
                   {"bIba", text(f.iban)}});
        w.close();
    }
    // One account row for each firm that has an IBAN, numbered 1 and marked as default. The
    // foreign firm with an IBAN appears here with empty bBac and bUct.
    if (ctx.v15) {
        TableWriter w(con, "cis_fiu");
        for (const Firm& f : org.firms)
            if (!f.iban.empty())
                w.add({{"Ico", text(f.ico)},
                       {"Por", whole(1)},
                       {"bDef", text("1")},
                       {"bBac", text(f.bank)},
                       {"bUct", text(f.account)},
                       {"bIba", text(f.iban)}});
        w.close();
    }
    {
        TableWriter w(con, "cis_ima");
        // A whole INI text goes into one field, with CR LF between its lines. The two data
        // versions use different keys, and both image rows carry the same text.
        const std::string dcom = ctx.v15 ? "[OPTIONS]\r\nDcoTen=\r\nDcoHos=dcom.example.sk\r\nDcoPor=22"
                                         : "[OPTIONS]\r\nServer=stary-server\r\nPort=21";
        // substr(5) turns "Obec X" into "X"; it would throw for a name shorter than five
        // characters.
        w.add({{"Kod", text("ERB")}, {"Naz", text("Erb obce " + m.name.substr(5))}, {"Dcom", text(dcom)}});
        w.add({{"Kod", text("PECIATKA")}, {"Naz", text("Pečiatka obecného úradu")}, {"Dcom", text(dcom)}});
        w.close();
    }
    {
        TableWriter w(con, "cis_obd");
        const char* months[] = {"január", "február", "marec",     "apríl",   "máj",      "jún",
                                "júl",    "august",  "september", "október", "november", "december"};
        const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int y = ctx.options.firstYear; y <= ctx.options.lastYear; ++y)
            for (int mo = 1; mo <= 12; ++mo) {
                // Gregorian rule: February ends on the 29th in 2016 and 2000, but on the 28th in
                // 2100.
                const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
                // Uzv is true for all months before the last year and false within it, the same
                // test that sets Uzav in the settings of each year.
                w.add({{"Rok", text(yearText(y))},
                       {"Obd", text(pad(mo, 2))},
                       {"Naz", text(months[mo - 1])},
                       {"dOd", Date{y, mo, 1}},
                       {"dDo", Date{y, mo, days[mo - 1] + (mo == 2 && leap ? 1 : 0)}},
                       {"Uzv", Logical{y < ctx.options.lastYear}}});
            }
        w.close();
    }
    {
        TableWriter w(con, "cis_str");
        for (const auto& c : costCentres()) w.add({{"Str", text(c.code)}, {"Naz", text(c.name)}});
        w.close();
    }
    {
        TableWriter w(con, "cis_uct");
        for (const auto& a : chartOfAccounts())
            w.add({{"Uct", text(a.account)},
                   {"Naz", text(a.name)},
                   {"Typ", text(a.type)},
                   {"Syn", text(a.account.substr(0, 3))}});
        w.close();
    }
    {
        TableWriter w(con, "com_use");
        // In 1.4 the first user gets an empty Acc and the second a plain text that is not INI, so
        // both old forms occur; in 1.5 both users share the INI text.
        const std::string account = ctx.v15 ? "[OPTIONS]\r\nPE=E\r\nDcoUse=kox.\r\nDcoPas=" : "";
        w.add({{"Use", text("starosta")},
               {"Naz", text(r.pick(firstNames()) + " " + r.pick(surnames()))},
               {"Prv", text("ADMIN")},
               {"Acc", text(account)}});
        w.add({{"Use", text("uctovnicka")},
               {"Naz", text(r.pick(firstNames()) + " " + r.pick(surnames()))},
               {"Prv", text("UCTO")},
               {"Acc", text(ctx.v15 ? account : "stary ucet")}});
        w.close();
    }
    {
        TableWriter w(con, "rox_osn");
        const auto& eko = economicItems();
        int id = 1;
        // The id runs on across the years instead of restarting: ten economic items give five rows
        // a year, so ids 1 to 5 and then 6 to 10. Taking i modulo 10 needs at least ten functional
        // items.
        for (int y = ctx.options.firstYear; y <= ctx.options.lastYear; ++y)
            for (size_t i = 0; i < eko.size(); i += 2, ++id)
                w.add({{"Id", whole(id)},
                       {"Rok", text(yearText(y))},
                       {"Fun", text(functionalItems()[i % 10].code)},
                       {"Eko", text(eko[i].code)},
                       {"Zdr", text("41")},
                       {"Naz", text(eko[i].name)},
                       {"Sum", amount(r.amount(500, 90000))}});
        w.close();
    }
    {
        TableWriter w(con, "roz_kap");
        for (const auto& c : chapters()) w.add({{"Kap", text(c.code)}, {"Naz", text(c.name)}});
        w.close();
    }
    // Only 1.4 keeps the coefficients here; for 1.5 buildYearDatabase writes them. emptyKoe leaves
    // out the rows of cis_koe alone, and cis_kop is still filled.
    if (!ctx.v15) {
        if (!org.emptyKoe) writeCoefficients(con, "cis_koe", ctx.options.firstYear, true);
        writeCoefficients(con, "cis_kop", ctx.options.firstYear, true);
    }
    con.Disconnect();

    // Settings of the organisation, as the accounting program keeps them.
    IniText ini;
    ini.set("OPTIONS", "Naz", m.name);
    ini.set("OPTIONS", "Dic", "20" + m.ico.substr(0, 8));
    ini.set("OPTIONS", "Icd", "");
    // The same value sits under a different key in each data version.
    ini.set("OPTIONS", ctx.v15 ? "Obc" : "Obd", m.name.substr(5));
    ini.set("OPTIONS", "Uli", m.street);
    ini.set("OPTIONS", "Cis", "");
    ini.set("OPTIONS", "Psc", m.zip);
    ini.set("OPTIONS", "Pst", m.post);
    ini.set("OPTIONS", "Typ", "O");
    ini.set("OPTIONS", "Pfk", "Okresný úrad " + m.district);
    ini.set("OPTIONS", "Pfn", m.district);
    ini.set("OPTIONS", "Sid", m.name.substr(5));
    ini.set("OPTIONS", "Nac", "84110");
    // Organisation 1 lacks the key altogether, which a reader may treat differently from a key
    // with an empty value such as Fax below.
    if (org.index != 1) ini.set("OPTIONS", "Tel", "+421 " + r.digits(2) + " " + r.digits(3) + " " + r.digits(4));
    ini.set("OPTIONS", "Fax", "");
    ini.set("OPTIONS", "Ema", "obec@" + m.ico + ".sk");
    ini.set("OPTIONS", "Orz", "Obecný úrad");
    ini.set("OPTIONS", "DanOk", "343");
    ini.set("OPTIONS", "DanSu", "343001");
    ini.set("OPTIONS", "DanAu", "343002");
    ini.set("OPTIONS", "PrgRox", "1");
    ini.set("OPTIONS", "fSpl", "1");
    ini.set("OPTIONS", "fOs1", r.pick(firstNames()) + " " + r.pick(surnames()));
    ini.set("OPTIONS", "fTe1", "starosta obce");
    ini.set("OPTIONS", "fOs2", r.pick(firstNames()) + " " + r.pick(surnames()));
    ini.set("OPTIONS", "fTe2", "účtovníčka");
    ini.set("OPTIONS", "fOs3", "");
    ini.set("OPTIONS", "fTe3", "");
    if (ctx.v15) {
        // Where several accounts apply they form one comma-separated value, mixing three-digit and
        // six-digit entries.
        const char* fixed[][2] = {{"PokFin", "1"},
                                  {"FapLik", "1"},
                                  {"FavLik", "0"},
                                  {"DopLik", "1"},
                                  {"DovLik", "0"},
                                  {"FapFin", "1"},
                                  {"FavFin", "1"},
                                  {"DopFin", "1"},
                                  {"DovFin", "1"},
                                  {"FapOk", "321"},
                                  {"FavOk", "311,315555,318555"},
                                  {"DopOk", "321,315555"},
                                  {"DovOk", "311,315555,318555,325555"}};
        for (const auto& kv : fixed) ini.set("OPTIONS", kv[0], kv[1]);
    } else if (org.index == 2) {
        // Together the branches give 1.4 three states of FinKox: "0" for organisation 2, no key
        // for organisation 1, and "1" for the others.
        ini.set("OPTIONS", "FinKox", "0");
    } else if (org.index != 1) {
        ini.set("OPTIONS", "FinKox", "1");
    }
    ini.set("OPTIONS", "FapSu", "321001");
    ini.set("OPTIONS", "FapAu", "321002");
    ini.set("OPTIONS", "FavSu", "311001");
    ini.set("OPTIONS", "FavAu", "311002");
    ini.set("OPTIONS", "DopSu", "321001");
    ini.set("OPTIONS", "DopAu", "");
    ini.set("OPTIONS", "DovSu", "311001");
    ini.set("OPTIONS", "DovAu", "");
    ini.set("OPTIONS", "DcoDat", "");
    ini.set("OPTIONS", "ObdLim", "3");
    ini.set("OPTIONS", "Archiv", "C:\\QUARN\\ARCHIV");
    ini.set("UPOMIENKY", "UpoVec", "Upomienka");
    ini.set("UPOMIENKY", "UpoVym", "Dovoľujeme si Vás upozorniť na neuhradené faktúry.");
    ini.set("UPOMIENKY", "UpoVyt", "S pozdravom");
    // Binary values as the program writes them; 1.4 wrote lower-case digits.
    auto hex = [&](const std::string& bytes) {
        const char* digits = ctx.v15 ? "0123456789ABCDEF" : "0123456789abcdef";
        std::string out;
        // The unsigned type matters: a signed char from 0x80 up would be negative, and the shift
        // would index before the digit table. Byte 0xfe gives positions 15 and 14, so "FE" or
        // "fe".
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    // The length 6 is needed because the fourth byte is zero; without it the string would end
    // after three bytes. Organisation 1 has no such key.
    if (org.index != 1) ini.set("UPOMIENKY", "UpoTh", hex(std::string("\x1b\xfe\x7f\x00\xa0\xc8", 6)));
    ini.set("UPOMIENKY", "UpoTd", hex("\xde\xad\xbe\xef"));
    ini.set("INVENTAR", "InvVec", "Inventúrny súpis");
    ini.set("INVENTAR", "InvVym", "");
    ini.set("INVENTAR", "InvVyt", "");
    // Each byte gives two digits, so the leading zero stays: "0FF0" in 1.5.
    ini.set("INVENTAR", "InvTh", hex("\x0f\xf0"));
    ini.set("INVENTAR", "InvTd", "");
    ini.write(dir + "\\ucico.ini");

    // The last draws from this stream are made here, so a new draw placed after this call leaves
    // the existing values as they are.
    writeTextFile(dir + "\\fin_kon.txt",
                  "Základná finančná kontrola\n"
                  "Overil: " +
                      r.pick(firstNames()) + " " + r.pick(surnames()) +
                      ", starosta obce\n"
                      "Finančnú operáciu je - nie je možné vykonať.\n");
    IniText zos;
    zos.set("ZOSTAVY", "Suvaha", "Uc ROPO SFOV 1-01");
    zos.set("ZOSTAVY", "Vykaz", "Vzs ROPO SFOV 2-01");
    zos.set("ZOSTAVY", "Plnenie", "FIN 1-12");
    zos.write(dir + "\\zos_def.ini");
}

}  // namespace sample
