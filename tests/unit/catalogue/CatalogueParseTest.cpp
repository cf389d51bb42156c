// Reading a catalogue: a damaged or inconsistent catalogue is refused with a message that says
// where, never half loaded.
#include <gtest/gtest.h>

#include "Catalogue.h"

using catalogue::Catalogue;
using catalogue::CatalogueError;

namespace {

// A small catalogue with one table; {TABLE} is replaced by each case's table.
std::string withTable(const std::string& table) {
    // The raw text leaves the tables array open, so the argument must be one table object or
    // several joined by commas; the tail then closes the array, the version, the versions list and
    // the root. Inside a raw string the two backslashes in the link path reach the JSON parser as
    // an escape, which yields a single backslash.
    return R"({"versions":[{"version":"1.5","directory":"UCTO-D15","dictionaries":{
        "common":{"file":"uccom.add","links":[],"views":[]},
        "organisation":{"file":"ucico.add","links":[],"views":[]},
        "year":{"file":"ucicorok.add","links":[{"name":"LinkIco","path":"..\\ucico.add"}],"views":[]}},
        "tables":[)" +
           table + "]}]}";
}

// Flags, fields and key agree here: one tag and no memo field, with indexFile true and memoFile
// false. The TableTwice case uses the same text twice, so it must stay valid on its own.
const char* const kGoodTable =
    R"({"name":"cis_str","database":"organisation","indexFile":true,"memoFile":false,
        "fields":[{"name":"Str","type":"Character","width":6},{"name":"Sum","type":"Numeric","width":15,"decimals":2}],
        "indexes":[{"tag":"STR","fields":["Str"],"unique":true}]})";

TEST(CatalogueParse, ReadsTablesFieldsAndIndexes) {
    Catalogue c = Catalogue::parse(withTable(kGoodTable));
    // A version can be looked up without its dot, and the directory name must lead to the same
    // object, not to an equal copy; hence the comparison of addresses.
    const auto& v = c.version("15");
    EXPECT_EQ(&v, &c.version("UCTO-D15"));
    // The table was declared as cis_str, so this lookup also proves that case is ignored.
    const auto* t = v.findTable("CIS_STR");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->database, catalogue::DatabaseKind::Organisation);
    ASSERT_EQ(t->fields.size(), 2u);
    // Numeric with width 15 and 2 decimals is held as the BCD type.
    EXPECT_EQ(t->fields[1].type, TFieldType::ftBCD);
    EXPECT_EQ(t->fields[1].width, 15);
    EXPECT_EQ(t->fields[1].decimals, 2);
    ASSERT_EQ(t->indexes.size(), 1u);
    EXPECT_TRUE(t->indexes[0].unique);
    // The flags are derived from the two booleans: index true and memo false give "i" alone.
    EXPECT_EQ(t->companionFlags(), "i");
    EXPECT_EQ(v.dictionary(catalogue::DatabaseKind::Year).definition.links.at(0).second, "..\\ucico.add");
    EXPECT_THROW(c.version("1.3"), CatalogueError);
}

// The text is an owning string because withTable returns a temporary, which a plain pointer would
// outlive.
struct BadCase {
    const char* name;
    std::string text;
    const char* messagePart;
};

class CatalogueParseBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(CatalogueParseBad, IsRefusedWithAMessageNamingTheFault) {
    try {
        // Only CatalogueError counts as a refusal; another exception type escapes the handler and
        // fails the test.
        Catalogue::parse(GetParam().text);
        FAIL() << "accepted";
    } catch (const CatalogueError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().messagePart), std::string::npos) << e.what();
    }
}

// Each entry breaks one rule and keeps the rest consistent, so that the expected message can come
// only from that rule. IndexFlagWithoutTags, for example, has a real memo field behind its
// memoFile flag. FieldTwice pairs "A" with "a", which shows that field names clash regardless of
// case.
const BadCase kBad[] = {
    {"NotJson", "{\"versions\": [", "not valid JSON"},
    {"NoVersions", "{\"versions\": []}", "no versions"},
    {"UnknownType", withTable(R"({"name":"t","database":"year","indexFile":false,"memoFile":false,
        "fields":[{"name":"A","type":"Varchar","width":3}],"indexes":[]})"),
     "unknown field type"},
    {"UnknownKind", withTable(R"({"name":"t","database":"global","indexFile":true,"memoFile":false,
        "fields":[{"name":"A","type":"Integer"}],"indexes":[{"tag":"A","fields":["A"]}]})"),
     "unknown database kind"},
    {"CharacterWithoutWidth", withTable(R"({"name":"t","database":"year","indexFile":true,"memoFile":false,
        "fields":[{"name":"A","type":"Character"}],"indexes":[{"tag":"A","fields":["A"]}]})"),
     "missing \"width\""},
    {"DecimalsNotBelowWidth", withTable(R"({"name":"t","database":"year","indexFile":true,"memoFile":false,
        "fields":[{"name":"A","type":"Numeric","width":4,"decimals":4}],"indexes":[{"tag":"A","fields":["A"]}]})"),
     "decimals"},
    {"FieldTwice", withTable(R"({"name":"t","database":"year","indexFile":true,"memoFile":false,
        "fields":[{"name":"A","type":"Integer"},{"name":"a","type":"Date"}],"indexes":[{"tag":"A","fields":["A"]}]})"),
     "field a twice"},
    {"KeyFieldMissing", withTable(R"({"name":"t","database":"year","indexFile":true,"memoFile":false,
        "fields":[{"name":"A","type":"Integer"}],"indexes":[{"tag":"B","fields":["B"]}]})"),
     "no field B"},
    {"IndexFlagWithoutTags", withTable(R"({"name":"t","database":"year","indexFile":true,"memoFile":true,
        "fields":[{"name":"A","type":"Memo"}],"indexes":[]})"),
     "indexFile"},
    {"MemoFlagWithoutMemo", withTable(R"({"name":"t","database":"year","indexFile":true,"memoFile":true,
        "fields":[{"name":"A","type":"Integer"}],"indexes":[{"tag":"A","fields":["A"]}]})"),
     "memoFile"},
    {"MemoAsKey", withTable(R"({"name":"t","database":"year","indexFile":true,"memoFile":true,
        "fields":[{"name":"A","type":"Memo"}],"indexes":[{"tag":"A","fields":["A"]}]})"),
     "memo field cannot be a key"},
    {"TableTwice", withTable(std::string(kGoodTable) + "," + kGoodTable), "table cis_str twice"},
    {"WidthNotANumber", withTable(R"({"name":"t","database":"year","indexFile":true,"memoFile":false,
        "fields":[{"name":"A","type":"Character","width":"8"}],"indexes":[{"tag":"A","fields":["A"]}]})"),
     "wrong type"},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueParseBad, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
