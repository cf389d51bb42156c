// The template directory: every dictionary connects, every table template opens with the
// engine with the catalogue's fields, and each table has exactly the companion files the
// programs copy.
#include <gtest/gtest.h>

#include "Catalogue.h"
#include "SampleFixture.h"
#include "Templates.h"
#include "platform/FileSystem.h"

namespace sampletest {
namespace {

using catalogue::DatabaseKind;

TEST(Templates, EveryTemplateOpensWithTheCataloguesStructure) {
    testkit::TestDir dir;
    const std::string defa = dir.win("DEFA");
    sample::buildTemplates(defa);
    const auto& v15 = catalogue::Catalogue::builtIn().version("1.5");
    for (auto kind : {DatabaseKind::Common, DatabaseKind::Organisation, DatabaseKind::Year}) {
        const std::string sub = defa + "\\" + catalogue::templateSubdirectory(kind);
        const auto& dict = v15.dictionary(kind);
        const std::string base = dict.fileName.substr(0, dict.fileName.size() - 4);
        EXPECT_TRUE(plat::fileExists(sub + "\\" + base + ".ai")) << base;
        EXPECT_TRUE(plat::fileExists(sub + "\\" + base + ".am")) << base;
        EXPECT_FALSE(plat::fileExists(sub + "\\" + base + ".ins")) << base;

        auto con = connect(sub + "\\" + dict.fileName);
        for (const auto* def : v15.tablesOf(kind)) {
            SCOPED_TRACE(def->name);
            EXPECT_EQ(plat::fileExists(sub + "\\" + def->name + ".adi"), def->indexFile);
            EXPECT_EQ(plat::fileExists(sub + "\\" + def->name + ".adm"), def->memoFile);
            TAdsTable t;
            t.AdsConnection = con.get();
            t.TableName = def->name;
            t.IndexCollationMismatch = icmError;  // a template is built under the engine's collation
            ASSERT_NO_THROW(t.Open());
            EXPECT_EQ(t.RecordCount(), 0);
            ASSERT_EQ(t.FieldCount(), static_cast<int>(def->fields.size()));
            for (int i = 0; i < t.FieldCount(); ++i) {
                EXPECT_EQ(t.Fields(i).FieldName(), def->fields[i].name);
                EXPECT_EQ(t.Fields(i).DataType(), def->fields[i].type) << def->fields[i].name;
            }
            t.Close();
        }
        con->Disconnect();
    }
    EXPECT_TRUE(plat::fileExists(defa + "\\COMMON\\akt_cis.inf"));
}

// The table files of a kind lie only in its own subdirectory, as the programs look for them.
TEST(Templates, TablesLieInTheSubdirectoryOfTheirKind) {
    testkit::TestDir dir;
    sample::buildTemplates(dir.win("DEFA"));
    const auto& v15 = catalogue::Catalogue::builtIn().version("1.5");
    for (const auto& t : v15.tables)
        for (auto kind : {DatabaseKind::Common, DatabaseKind::Organisation, DatabaseKind::Year}) {
            const std::string file =
                dir.win("DEFA") + "\\" + catalogue::templateSubdirectory(kind) + "\\" + t.name + ".adt";
            EXPECT_EQ(plat::fileExists(file), t.database == kind) << file;
        }
}

}  // namespace
}  // namespace sampletest
