// The conversion rules of data version 1.4 -> 1.5 and the lookups they need.
#include "uFunkcie_Rules.h"

#include <sstream>

#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionMessage.h"
#include "uFunkcie.h"

namespace {

using K = TRuleKind;
using V = TRuleValue;
// Old makes fFindRule compare a rule's table with SubO, New with SubN; the choice matters wherever
// a table's two names differ.
constexpr TRuleKey Old = TRuleKey::OldTable;
constexpr TRuleKey New = TRuleKey::NewTable;

// Shared by the rules of cis_koe and cis_kop, so a change here alters both. The names must stay
// separated by blanks, because listsField cuts the text into words.
constexpr const char* kReserveFields = "RezC1 RezC2 RezC3 RezI1 RezI2 RezI3 RezN1 RezN2 RezN3";

// Every difference between the two data versions. A table that is not named here is taken over
// field by field under the same names.
constexpr TConversionRule kRules[] = {
    // clang-format off
    // table     key  kind             fields                                  value
    {"roz_osu", Old, K::RecordFilter, "Id",                                   V::RozOsnExists},
    {"cis_fiu", New, K::RecordFilter, "bIba",                                 V::IbanNotEmpty},
    {"cis_fiu", New, K::Dropped,      "*",                                    V::None},
    {"cis_fiu", New, K::NewField,     "Por",                                  V::Number1},
    {"cis_fiu", New, K::NewField,     "bDef",                                 V::Text1},
    {"cis_fir", Old, K::Dropped,      "bBac bUct bIba",                       V::None},
    {"cis_ima", New, K::Recomputed,   "Dcom",                                 V::DcoConnection},
    {"com_use", New, K::Recomputed,   "Acc",                                  V::DcoAccount},
    {"cis_obd", New, K::NewField,     "DcoPreLas DcoUhrLas",                  V::EmptyText},
    {"kni_zoz", New, K::NewField,     "kIba",                                 V::EmptyText},
    {"fak_evi", New, K::NewField,     "bIba",                                 V::FirIban},
    {"fak_evi", New, K::NewField,     "LikPot",                               V::EmptyText},
    {"fak_poh", Old, K::Recomputed,   "Vyk1",                                 V::FakVyk1},
    {"pok_evi", New, K::NewField,     "Ucp",                                  V::EmptyText},
    {"pok_evi", New, K::NewField,     "Dap",                                  V::Text0},
    {"cis_koe", New, K::Dropped,      kReserveFields,                         V::None},
    {"cis_koe", New, K::NewField,     "Poz Drd Pol Typ Rok Dop Did Dpu",      V::EmptyText},
    {"cis_kop", New, K::Dropped,      kReserveFields,                         V::None},
    {"cis_kop", New, K::NewField,     "Dpu",                                  V::EmptyText},
    // clang-format on
};

// Compares whole words and ignores case: "BIBA" is found in "bBac bUct bIba", "Iba" is not. The
// word "*" matches whatever field is asked for, and an empty list matches nothing.
bool listsField(const char* fields, const std::string& field) {
    std::istringstream words(fields);
    for (std::string word; words >> word;)
        if (word == "*" || plat::equalsNoCase(word, field)) return true;
    return false;
}

// What fVyk1Code knows of an invoice line.
struct TVyk1Line {
    // Only the values 10 and 20 make a difference, and only in the second FaV row.
    int dSad;
    // Compared exactly with 0, so a negative amount goes on to the rows of its kind.
    double Dph;
    bool Domestic;
    bool HasDic;
    // More than two characters, so a bare "SK" does not count as long.
    bool LongIcd;
};

// When is a plain function pointer, which keeps the table constexpr; a condition must therefore be
// a lambda without captures and can use nothing but the line it is given.
struct TVyk1Row {
    const char* Fak;  // nullptr: any kind
    bool (*When)(const TVyk1Line&);
    const char* Result;
};

// The section of the VAT statement an invoice line belongs to; the first matching row decides.
constexpr TVyk1Row kVyk1Rows[] = {
    // clang-format off
    {nullptr, [](const TVyk1Line& l) { return l.Dph == 0; },                                   ""},
    {"FaV",   [](const TVyk1Line& l) { return l.Domestic == l.HasDic; },                       "A1"},
    {"FaV",   [](const TVyk1Line& l) { return l.dSad == 10 || l.dSad == 20; },                 "D2"},
    {"FaV",   [](const TVyk1Line&) { return true; },                                           ""},
    {"FaP",   [](const TVyk1Line& l) { return !l.Domestic; },                                  "B1"},
    {"FaP",   [](const TVyk1Line& l) { return l.Domestic && l.LongIcd; },                      "B2"},
    {"FaP",   [](const TVyk1Line&) { return true; },                                           ""},
    {"DoV",   [](const TVyk1Line&) { return true; },                                           "C1"},
    {"DoP",   [](const TVyk1Line&) { return true; },                                           "C2"},
    {nullptr, [](const TVyk1Line&) { return true; },                                           ""},
    // clang-format on
};

}  // namespace

// Returns the first rule in table order that fits, or nullptr when there is none. The pointer
// leads into the static table, so it stays valid and must not be freed. For example, SubN
// "cis_fiu" with Dropped returns the "*" rule for whatever Field is given.
const TConversionRule* fFindRule(const std::string& SubO, const std::string& SubN, TRuleKind Kind,
                                 const std::string& Field) {
    for (const TConversionRule& rule : kRules) {
        if (rule.Kind != Kind) continue;
        const std::string& table = rule.Key == TRuleKey::OldTable ? SubO : SubN;
        if (!plat::equalsNoCase(rule.Table, table)) continue;
        // A record filter concerns the whole record, so Field is ignored for that kind; for the
        // other kinds the rule must list it.
        if (Kind == TRuleKind::RecordFilter || listsField(rule.Fields, Field)) return &rule;
    }
    return nullptr;
}

// Order decides: a Dph of 0 ends at the first row with an empty code for every kind. With Dph 20,
// a domestic FaV line that has a Dic gives "A1"; without a Dic the first FaV row fails, and dSad
// 10 then gives "D2".
std::string fVyk1Code(const std::string& Fak, int dSad, double Dph, bool Domestic, bool HasDic, bool LongIcd) {
    const TVyk1Line line{dSad, Dph, Domestic, HasDic, LongIcd};
    // The null test has to come first, because a std::string must not be compared with a null
    // pointer.
    for (const TVyk1Row& row : kVyk1Rows)
        if ((row.Fak == nullptr || Fak == row.Fak) && row.When(line)) return row.Result;
    // The last row accepts every line, so this is reached only if that row is taken out of the
    // table.
    return "";
}

// One row is enough to prove existence, hence TOP 1. A failed query is shown to the user and then
// answers false, the same as an Id that is not there.
bool fRozOsnExists(TAdsConnection& ConRokOld, const std::string& Id) {
    try {
        TAdsQuery query(ConRokOld);
        query.SQL = {"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id"};
        query.ParamByName("Id").SetAsString(Id);
        query.Open();
        const bool found = !query.Eof();
        query.Close();
        return found;
    } catch (...) {
        plat::showMessage(plat::DialogKind::Error,
                          "POZOR !\rChyba pri kontrole existencie položky v rozpočtovej osnove !\r\r" +
                              plat::exceptionMessage(std::current_exception(), "Neznáma chyba"),
                          plat::btnOk);
        return false;
    }
}

// An empty result has three causes: no firm with this Ico, a firm without an IBAN, or a failed
// query. Only the last one shows a message.
std::string fFirIban(TAdsConnection& ConIcoOld, const std::string& Ico) {
    try {
        TAdsQuery query(ConIcoOld);
        query.SQL = {"SELECT bIba FROM cis_fir WHERE Ico=:Ico"};
        query.ParamByName("Ico").SetAsString(Ico);
        query.Open();
        std::string iban;
        // Only the first row is used; without a row the text stays empty.
        if (!query.Eof()) iban = query.FieldByName("bIba").AsString();
        query.Close();
        return iban;
    } catch (...) {
        plat::showMessage(plat::DialogKind::Error,
                          "POZOR !\rChyba pri zisťovaní údaja Iban v číselníku firiem !\r\r" +
                              plat::exceptionMessage(std::current_exception(), "Neznáma chyba"),
                          plat::btnOk);
        return "";
    }
}

// Gathers the partner's data for fVyk1Code. Icd and Dic come from the firm list, and from the
// invoice itself where the list has NULL; the LEFT JOIN keeps the invoice even when its firm is
// not listed. Unlike the lookups above, a failure shows no message.
std::string fFakVyk1(TAdsConnection& Con, const std::string& Fak, const std::string& Dok, double Dph, int dSad) {
    std::string Icd, Dic;
    try {
        TAdsQuery query(Con);
        query.SQL = {
            " SELECT ",
            "   ISNULL(C.Icd,E.Icd) AS \"Icd\",ISNULL(C.Dic,E.Dic) AS \"Dic\" ",
            " FROM fak_evi E ",
            " LEFT JOIN LinkIco.Cis_Fir C ON (C.Ico=E.Ico) ",
            " WHERE Fak=:Fak AND Dok=:Dok ",
        };
        query.ParamByName("Fak").SetAsString(Fak);
        query.ParamByName("Dok").SetAsString(Dok);
        query.Open();
        if (query.Eof()) return "";
        // Both are trimmed first, because emptiness and length are judged below.
        Icd = plat::trimControls(query.FieldByName("Icd").AsString());
        Dic = plat::trimControls(query.FieldByName("Dic").AsString());
        query.Close();
    } catch (...) {
        // A line whose partner cannot be read is declared under no section.
        return "";
    }
    // An empty Icd counts as domestic. For a FaP line with a nonzero Dph, "SK123" gives "B2", a
    // bare "SK" gives an empty code, and "CZ123" gives "B1".
    const std::string country = Icd.empty() ? "SK" : plat::utf8Left(Icd, 2);
    return fVyk1Code(Fak, dSad, Dph, country == "SK", !Dic.empty(), plat::utf8Length(Icd) > 2);
}

// Lines with no Dph or of another kind than FaP are answered without a query, so the result can
// only be "B1", "B2" or empty.
std::string fFakPohVyk1(TAdsConnection& ConOld, const std::string& Fak, const std::string& Dok, double Dph, int dSad) {
    if (Dph == 0 || !plat::equalsNoCase(Fak, "FaP")) return "";
    return fFakVyk1(ConOld, Fak, Dok, Dph, dSad);
}
