// The dialect translator on its own: what each construct becomes, with table names resolved by
// a stand-in that names tables "s.<name>" and knows one view.
#include <gtest/gtest.h>

#include "SqlDialect.h"
#include "engine/AdsEngine.h"

namespace {

using adsimpl::ScriptStatement;

// Answers "s.t" for a plain t and "l_LinkIco.Cis_Fir" for Cis_Fir behind the link LinkIco. isView
// is written only for the view, so for a table the flag keeps the value the caller gave it.
std::string resolveStandIn(const std::string& link, const std::string& name, bool& isView) {
    if (link.empty() && name == "wView") {
        isView = true;
        // The parentheses come with the text, so it can stand in FROM as it is; the alias "wView"
        // seen in the expected output is added by the translator.
        return "(SELECT 1 AS x)";
    }
    return (link.empty() ? "s." : "l_" + link + ".") + name;
}

// The size check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value. An empty body therefore reaches the return, which gives "" instead of indexing
// nothing.
std::string one(const std::string& sql) {
    auto tr = adsimpl::translate(sql, resolveStandIn);
    EXPECT_EQ(tr.body.size(), 1u) << sql;
    return tr.body.empty() ? "" : tr.body[0].sql;
}

// Texts are compared exactly, spacing included: a column C.Icd comes out as three tokens, "C .
// Icd", while a resolved table stays in one piece, "s.t". TOP moves to a LIMIT at the end of its
// own SELECT, inside the subquery's closing parenthesis, and ISNULL gains a NULLIF so that an
// empty string counts as null too.
TEST(Dialect, ConstructsBecomeSqliteText) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT TOP 1 Id FROM roz_osn WHERE Id=:Id", "SELECT Id FROM s.roz_osn WHERE Id = :id LIMIT 1"},
        {"SELECT a FROM t WHERE b IN (SELECT TOP 3 b FROM u ORDER BY b) AND (c=1)",
         "SELECT a FROM s.t WHERE b IN ( SELECT b FROM s.u ORDER BY b LIMIT 3 ) AND ( c = 1 )"},
        {"SELECT ISNULL(C.Icd,E.Icd) AS \"Icd\" FROM fak_evi E LEFT JOIN LinkIco.Cis_Fir C ON (C.Ico=E.Ico)",
         "SELECT IFNULL ( NULLIF ( C . Icd , '' ) , E . Icd ) AS \"Icd\" FROM s.fak_evi E LEFT JOIN l_LinkIco.Cis_Fir "
         "C ON ( C . Ico = E . Ico )"},
        {"SELECT ISNULL(f(a,b),c) FROM t", "SELECT IFNULL ( NULLIF ( f ( a , b ) , '' ) , c ) FROM s.t"},
        {"SELECT Count(*) AS \"N\" FROM wView WHERE x=1",
         "SELECT Count ( * ) AS \"N\" FROM (SELECT 1 AS x) AS \"wView\" WHERE x = 1"},
        {"SELECT * FROM LinkIco.Cis_Fir", "SELECT * FROM l_LinkIco.Cis_Fir AS \"Cis_Fir\""},
        {"SELECT a FROM t1 x, t2 AS y WHERE x.a=y.a", "SELECT a FROM s.t1 x , s.t2 AS y WHERE x . a = y . a"},
        {"UPDATE den_uct SET Rok = :nRok WHERE Rok=:oRok", "UPDATE s.den_uct SET Rok = :nrok WHERE Rok = :orok"},
        {"SELECT 'it''s :no param' FROM t -- :Nor this\n", "SELECT 'it''s :no param' FROM s.t"},
        {"SELECT IIF(Rok IS NULL, '', Rok) FROM t WHERE a<>b",
         "SELECT IIF ( Rok IS NULL , '' , Rok ) FROM s.t WHERE a <> b"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.in), c.out) << c.in;
}

TEST(Dialect, ScriptSplitsIntoItsPartsWithWorkWords) {
    auto tr = adsimpl::translate(
        "BEGIN TRANSACTION;\nTRY\n UPDATE a SET x=1;\n UPDATE b SET (x)=(2);\n COMMIT WORK;\nCATCH ALL\n ROLLBACK "
        "WORK;\n RAISE;\nEND;",
        resolveStandIn);
    ASSERT_TRUE(tr.isScript);
    ASSERT_TRUE(tr.hasCatch);
    std::vector<ScriptStatement::Kind> body, onError;
    for (const auto& s : tr.body) body.push_back(s.kind);
    for (const auto& s : tr.onError) onError.push_back(s.kind);
    // TRY adds no entry of its own: the BEGIN before it and the statements inside it share one
    // list, and those after CATCH ALL go to onError.
    EXPECT_EQ(body, (std::vector<ScriptStatement::Kind>{ScriptStatement::Begin, ScriptStatement::Plain,
                                                        ScriptStatement::Plain, ScriptStatement::Commit}));
    EXPECT_EQ(onError, (std::vector<ScriptStatement::Kind>{ScriptStatement::Rollback, ScriptStatement::Raise}));
    EXPECT_EQ(tr.body[1].sql, "UPDATE s.a SET x = 1");
}

TEST(Dialect, RefusalsNameWhatIsNotSupported) {
    // In SQLite a LIMIT at the end of a UNION bounds the whole result, so a TOP in its first
    // SELECT cannot be moved there like the others.
    const char* bad[] = {"SELECT a FROM t WHERE CONTAINS(a, 'x')",
                         "SELECT TOP 1 a FROM t UNION SELECT b FROM u",
                         "SELECT 'open",
                         "SELECT a FROM t WHERE a = ?",
                         "DECLARE x INTEGER",
                         "BEGIN TRANSACTION; TRY UPDATE t SET a=1; END;",
                         "RAISE;",
                         "SELECT TOP x a FROM t",
                         ""};
    for (const char* sql : bad) {
        try {
            adsimpl::translate(sql, resolveStandIn);
            // Records the failure without throwing, so the remaining statements are still tried.
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const EADSDatabaseError& e) {
            EXPECT_EQ(e.SQLErrorCode, adscode::SqlSyntax) << sql;
            EXPECT_NE(std::string(e.what()).find("Nepodporovaný alebo chybný príkaz SQL: "), std::string::npos)
                << e.what();
        }
    }
}

TEST(Dialect, ParameterNamesOnceEachInLowerCase) {
    // :ARok and :arok fold into one entry, and the :x inside quotes is text, not a parameter.
    EXPECT_EQ(adsimpl::parameterNames("SELECT 1 FROM t WHERE a=:ARok OR b=:arok OR c=:Den AND d=':x'"),
              (std::vector<std::string>{"arok", "den"}));
}

}  // namespace
