// The catalogue against the conversion rules: between data version 1.4 and 1.5 a table may
// differ only where a rule of the record conversion acts (new field with its starting value,
// dropped field, recomputed field), and each such field must accept the value its rule gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "Catalogue.h"
#include "kit/TestDir.h"
#include "platform/CodePage.h"
#include "uFunkcie.h"

using catalogue::Catalogue;
using catalogue::DatabaseKind;
using catalogue::DataVersion;
using catalogue::TableDef;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// What a new field is given by its rule; decides which field types can take it.
enum class Start { EmptyText, TextZeroOrOne, NumberOne };

struct NewFieldRule {
    const char* table;  // new table
    const char* field;
    Start value;
};
// The rules "new field" of the conversion, keyed by the new table.
const NewFieldRule kNewFields[] = {
    // clang-format off
    {"cis_fiu", "Por", Start::NumberOne},        {"cis_fiu", "bDef", Start::TextZeroOrOne},
    {"cis_obd", "DcoPreLas", Start::EmptyText},  {"cis_obd", "DcoUhrLas", Start::EmptyText},
    {"kni_zoz", "kIba", Start::EmptyText},       {"fak_evi", "bIba", Start::EmptyText},
    {"fak_evi", "LikPot", Start::EmptyText},     {"pok_evi", "Ucp", Start::EmptyText},
    {"pok_evi", "Dap", Start::TextZeroOrOne},    {"cis_koe", "Poz", Start::EmptyText},
    {"cis_koe", "Drd", Start::EmptyText},        {"cis_koe", "Pol", Start::EmptyText},
    {"cis_koe", "Typ", Start::EmptyText},        {"cis_koe", "Rok", Start::EmptyText},
    {"cis_koe", "Dop", Start::EmptyText},        {"cis_koe", "Did", Start::EmptyText},
    {"cis_koe", "Dpu", Start::EmptyText},        {"cis_kop", "Dpu", Start::EmptyText},
    // clang-format on
};

const char* const kReserves[] = {"RezC1", "RezC2", "RezC3", "RezI1", "RezI2", "RezI3", "RezN1", "RezN2", "RezN3"};

// Old fields the rules drop silently, keyed by (old table, new table).
std::set<std::string> droppedByRules(const std::string& oldTable, const std::string& newTable, const TableDef& oldDef,
                                     const TableDef& newDef) {
    std::set<std::string> out;
    if (newTable == "cis_fiu") {  // every old field that cis_fiu lacks
        for (const auto& f : oldDef.fields)
            if (!newDef.findField(f.name)) out.insert(lower(f.name));
    } else if (oldTable == "cis_fir") {
        out = {"bbac", "buct", "biba"};
    } else if (newTable == "cis_koe" || newTable == "cis_kop") {
        for (const char* r : kReserves) out.insert(lower(r));
    }
    return out;
}

struct Transfer {
    const char* oldTable;
    DatabaseKind oldKind;
    const char* newTable;
    DatabaseKind newKind;
};
void PrintTo(const Transfer& t, std::ostream* os) { *os << t.oldTable << " -> " << t.newTable; }

constexpr auto C = DatabaseKind::Common;
constexpr auto O = DatabaseKind::Organisation;
constexpr auto Y = DatabaseKind::Year;
// Every table the migration carries over with its records.
const Transfer kTransfers[] = {
    {"cis_ban", C, "cis_ban", C}, {"cis_fir", O, "cis_fir", O}, {"cis_fir", O, "cis_fiu", O},
    {"cis_ima", O, "cis_ima", O}, {"cis_obd", O, "cis_obd", O}, {"cis_str", O, "cis_str", O},
    {"cis_uct", O, "cis_uct", O}, {"com_use", O, "com_use", O}, {"rox_osn", O, "rox_osn", O},
    {"roz_kap", O, "roz_kap", O}, {"uct_osn", Y, "uct_osn", Y}, {"roz_osn", Y, "roz_osn", Y},
    {"roz_osu", Y, "roz_osu", Y}, {"kni_zoz", Y, "kni_zoz", Y}, {"den_uct", Y, "den_uct", Y},
    {"den_roz", Y, "den_roz", Y}, {"den_ucm", Y, "den_ucm", Y}, {"den_rom", Y, "den_rom", Y},
    {"fak_evi", Y, "fak_evi", Y}, {"fak_poh", Y, "fak_poh", Y}, {"fak_roz", Y, "fak_roz", Y},
    {"pok_evi", Y, "pok_evi", Y}, {"pok_poh", Y, "pok_poh", Y}, {"roz_pro", Y, "roz_pro", Y},
    {"cis_dan", Y, "cis_dan", Y}, {"cis_koe", O, "cis_koe", Y}, {"cis_kop", O, "cis_kop", Y},
};

const DataVersion& v14() { return Catalogue::builtIn().version("1.4"); }
const DataVersion& v15() { return Catalogue::builtIn().version("1.5"); }

bool isText(const TAdsFieldDef& f) { return f.type == TFieldType::ftString; }
bool isNumber(const TAdsFieldDef& f) {
    return f.type == TFieldType::ftInteger || f.type == TFieldType::ftSmallint || f.type == TFieldType::ftBCD ||
           f.type == TFieldType::ftFloat;
}
bool isWholeNumber(const TAdsFieldDef& f) {
    return f.type == TFieldType::ftInteger || f.type == TFieldType::ftSmallint;
}

class TransferTest : public ::testing::TestWithParam<Transfer> {};

// Each transferred table differs from its source exactly where the rules act.
TEST_P(TransferTest, DifferencesAreExactlyTheRules) {
    const Transfer& t = GetParam();
    const TableDef* oldDef = v14().findTable(t.oldTable);
    const TableDef* newDef = v15().findTable(t.newTable);
    ASSERT_NE(oldDef, nullptr) << t.oldTable << " missing in 1.4";
    ASSERT_NE(newDef, nullptr) << t.newTable << " missing in 1.5";
    EXPECT_EQ(oldDef->database, t.oldKind) << t.oldTable;
    EXPECT_EQ(newDef->database, t.newKind) << t.newTable;

    std::set<std::string> ruled;
    for (const auto& r : kNewFields)
        if (t.newTable == std::string(r.table)) ruled.insert(lower(r.field));
    for (const auto& f : newDef->fields) {
        if (oldDef->findField(f.name)) continue;
        EXPECT_TRUE(ruled.count(lower(f.name)))
            << t.newTable << "." << f.name << " is new in 1.5 but no rule gives it a value";
    }
    for (const auto& name : ruled) {
        EXPECT_TRUE(newDef->findField(name) && !oldDef->findField(name))
            << t.newTable << "." << name << " has a rule but is not a new field";
    }

    const auto dropped = droppedByRules(t.oldTable, t.newTable, *oldDef, *newDef);
    for (const auto& f : oldDef->fields) {
        if (newDef->findField(f.name)) continue;
        EXPECT_TRUE(dropped.count(lower(f.name)))
            << t.oldTable << "." << f.name << " disappears in 1.5 although no rule drops it";
    }
    for (const auto& name : dropped)
        EXPECT_TRUE(oldDef->findField(name) && !newDef->findField(name))
            << t.oldTable << "." << name << " is dropped by a rule but is not an old field";

    // Fields carried over keep their type and size, so the general value transfer fits.
    for (const auto& f : newDef->fields) {
        const auto* o = oldDef->findField(f.name);
        if (!o) continue;
        EXPECT_EQ(o->type, f.type) << t.newTable << "." << f.name;
        EXPECT_EQ(o->width, f.width) << t.newTable << "." << f.name;
        EXPECT_EQ(o->decimals, f.decimals) << t.newTable << "." << f.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, TransferTest, ::testing::ValuesIn(kTransfers), [](const auto& info) {
    return std::string(info.param.oldTable) + "_to_" + info.param.newTable;
});

// Tables that exist in both versions but are not transferred are built from the templates;
// they keep one structure so that old and new data stay readable with one catalogue.
TEST(CatalogueRules, TablesCreatedFromTemplatesKeepTheirStructure) {
    for (const char* name : {"cis_zau", "roz_dru", "roz_eko", "roz_fun", "roz_odd", "roz_ria", "roz_zdr", "ram_uct"}) {
        const TableDef* o = v14().findTable(name);
        const TableDef* n = v15().findTable(name);
        ASSERT_TRUE(o && n) << name;
        ASSERT_EQ(o->fields.size(), n->fields.size()) << name;
        for (size_t i = 0; i < o->fields.size(); ++i) {
            EXPECT_EQ(o->fields[i].name, n->fields[i].name) << name;
            EXPECT_EQ(o->fields[i].type, n->fields[i].type) << name;
            EXPECT_EQ(o->fields[i].width, n->fields[i].width) << name;
        }
    }
}

TEST(CatalogueRules, NewFieldsAcceptTheirStartingValues) {
    for (const auto& r : kNewFields) {
        const TableDef* t = v15().findTable(r.table);
        ASSERT_NE(t, nullptr) << r.table;
        const auto* f = t->findField(r.field);
        ASSERT_NE(f, nullptr) << r.table << "." << r.field;
        switch (r.value) {
        case Start::EmptyText: EXPECT_TRUE(isText(*f)) << r.table << "." << r.field; break;
        case Start::TextZeroOrOne: EXPECT_TRUE(isText(*f) && f->width >= 1) << r.table << "." << r.field; break;
        case Start::NumberOne: EXPECT_TRUE(isNumber(*f)) << r.table << "." << r.field; break;
        }
    }
}

// Fields the rules and the statements of the migration read or write, with the types they
// need, in the version where they are used.
struct UsedField {
    const char* version;
    const char* table;
    const char* field;
    enum { Text, WholeNumber, Number, Memo } kind;
    int minWidth;
};
const UsedField kUsedFields[] = {
    // recomputed blocks: cis_ima.Dcom is a memo (the table has no index, only a memo file);
    // com_use.Acc is a text (see AccountFieldHoldsTheLongestAccountBlock)
    {"1.5", "cis_ima", "Dcom", UsedField::Memo, 0},        {"1.5", "com_use", "Acc", UsedField::Text, 1},
    {"1.4", "fak_poh", "Fak", UsedField::Text, 3},         {"1.4", "fak_poh", "Dok", UsedField::Text, 1},
    {"1.4", "fak_poh", "Dph", UsedField::Number, 0},       {"1.4", "fak_poh", "dSad", UsedField::WholeNumber, 0},
    {"1.5", "fak_poh", "Vyk1", UsedField::Text, 2},        {"1.4", "fak_evi", "Fak", UsedField::Text, 3},
    {"1.4", "fak_evi", "Dok", UsedField::Text, 1},         {"1.4", "fak_evi", "Ico", UsedField::Text, 8},
    {"1.4", "fak_evi", "Icd", UsedField::Text, 3},         {"1.4", "fak_evi", "Dic", UsedField::Text, 1},
    {"1.4", "cis_fir", "Ico", UsedField::Text, 8},         {"1.4", "cis_fir", "Icd", UsedField::Text, 3},
    {"1.4", "cis_fir", "Dic", UsedField::Text, 1},         {"1.4", "cis_fir", "bIba", UsedField::Text, 24},
    {"1.5", "fak_evi", "bIba", UsedField::Text, 24},       {"1.4", "roz_osn", "Id", UsedField::WholeNumber, 0},
    {"1.4", "roz_osu", "Id", UsedField::WholeNumber, 0},   {"1.5", "den_uct", "Rok", UsedField::Text, 4},
    {"1.5", "den_uct", "Den", UsedField::Text, 1},         {"1.5", "den_uct", "Dok", UsedField::Text, 1},
    {"1.5", "den_uct", "Dok2", UsedField::WholeNumber, 0}, {"1.5", "den_roz", "Rok", UsedField::Text, 4},
    {"1.5", "den_roz", "Den", UsedField::Text, 1},         {"1.5", "den_roz", "Dok", UsedField::Text, 1},
    {"1.5", "den_roz", "Dok2", UsedField::WholeNumber, 0},
};

TEST(CatalogueRules, FieldsUsedByTheMigrationHaveFittingTypes) {
    for (const auto& u : kUsedFields) {
        const TableDef* t = Catalogue::builtIn().version(u.version).findTable(u.table);
        ASSERT_NE(t, nullptr) << u.version << " " << u.table;
        const auto* f = t->findField(u.field);
        ASSERT_NE(f, nullptr) << u.version << " " << u.table << "." << u.field;
        const std::string where = std::string(u.version) + " " + u.table + "." + u.field;
        switch (u.kind) {
        case UsedField::Text: EXPECT_TRUE(isText(*f) && f->width >= u.minWidth) << where; break;
        case UsedField::WholeNumber: EXPECT_TRUE(isWholeNumber(*f)) << where; break;
        case UsedField::Number: EXPECT_TRUE(isNumber(*f)) << where; break;
        case UsedField::Memo: EXPECT_EQ(f->type, TFieldType::ftMemo) << where; break;
        }
    }
}

// The account block the migration writes into com_use.Acc, for the municipality with the
// longest user name, fits the field whole.
TEST(CatalogueRules, AccountFieldHoldsTheLongestAccountBlock) {
    testkit::TestDir dir;  // the block is built through a scratch file in the working directory
    const std::string user = fDcoUserName("00308129");
    ASSERT_EQ(user, "kox.kostolany-pod-tribecom");
    const std::string block = fDcoAccount("E", user, "");
    const auto* acc = v15().findTable("com_use")->findField("Acc");
    ASSERT_NE(acc, nullptr);
    EXPECT_GE(acc->width, static_cast<int>(plat::utf8Length(block)));
}

std::set<std::string> namesOf(const DataVersion& v, DatabaseKind kind) {
    std::set<std::string> out;
    for (const auto* t : v.tablesOf(kind)) out.insert(t->name);
    return out;
}

struct TableList {
    const char* version;
    DatabaseKind kind;
    std::set<std::string> tables;
};
const TableList kTableLists[] = {
    {"1.5", C, {"cis_ban", "cis_zau", "roz_dru", "roz_eko", "roz_fun", "roz_odd", "roz_ria", "roz_zdr", "ram_uct"}},
    {"1.5",
     O,
     {"cis_fir", "cis_fiu", "cis_ima", "cis_obd", "cis_str", "cis_uct", "com_use", "rox_osn", "roz_kap", "dco_log"}},
    {"1.5",
     Y,
     {"uct_osn", "roz_osn", "roz_osu", "kni_zoz", "den_uct", "den_roz", "den_ucm", "den_rom", "fak_evi", "fak_poh",
      "fak_roz", "pok_evi", "pok_poh", "roz_pro", "cis_dan", "cis_koe", "cis_kop", "dco_pre", "dco_uhr"}},
    {"1.4", C, {"cis_ban", "cis_zau", "roz_dru", "roz_eko", "roz_fun", "roz_odd", "roz_ria", "roz_zdr", "ram_uct"}},
    {"1.4",
     O,
     {"cis_fir", "cis_ima", "cis_obd", "cis_str", "cis_uct", "com_use", "rox_osn", "roz_kap", "cis_koe", "cis_kop"}},
    {"1.4",
     Y,
     {"uct_osn", "roz_osn", "roz_osu", "kni_zoz", "den_uct", "den_roz", "den_ucm", "den_rom", "fak_evi", "fak_poh",
      "fak_roz", "pok_evi", "pok_poh", "roz_pro", "cis_dan"}},
};

TEST(CatalogueRules, EveryDatabaseHoldsTheTablesTheProgramsName) {
    for (const auto& l : kTableLists)
        EXPECT_EQ(namesOf(Catalogue::builtIn().version(l.version), l.kind), l.tables)
            << l.version << " " << catalogue::kindName(l.kind);
}

// The programs pass "i" for every table and "m" for cis_ima only, and copy exactly those
// companions from the templates: so no indexed table may have a memo field.
TEST(CatalogueRules, CompanionFilesMatchWhatTheProgramsCopy) {
    for (const auto& v : Catalogue::builtIn().versions())
        for (const auto& t : v.tables)
            EXPECT_EQ(t.companionFlags(), t.name == "cis_ima" ? "m" : "i") << v.version << " " << t.name;
}

TEST(CatalogueRules, YearDictionariesLinkTheOrganisationAndListTheJournals) {
    for (const auto& v : Catalogue::builtIn().versions()) {
        const auto& def = v.dictionary(DatabaseKind::Year).definition;
        auto link =
            std::find_if(def.links.begin(), def.links.end(), [](const auto& l) { return l.first == "LinkIco"; });
        ASSERT_NE(link, def.links.end()) << v.version;
        EXPECT_EQ(link->second, "..\\ucico.add") << v.version;
        EXPECT_EQ(v.dictionary(DatabaseKind::Year).fileName, "ucicorok.add");
        EXPECT_EQ(v.dictionary(DatabaseKind::Organisation).fileName, "ucico.add");
        EXPECT_EQ(v.dictionary(DatabaseKind::Common).fileName, "uccom.add");
    }
    const auto& views = v15().dictionary(DatabaseKind::Year).definition.views;
    EXPECT_TRUE(std::any_of(views.begin(), views.end(), [](const auto& w) { return w.first == "wDen_UR"; }));
}

}  // namespace
