#pragma once
// The SQL dialect of the programs, translated to SQLite's by a tokenizer:
//  - TOP n after SELECT becomes LIMIT n at the end of that SELECT;
//  - ISNULL(a,b) becomes IFNULL(NULLIF(a,''),b): an empty text counts as null, as for fields;
//    IIF, IS NULL, <> and COUNT(*) are SQLite's own;
//  - COMMIT WORK / ROLLBACK WORK become COMMIT / ROLLBACK;
//  - table names become the attached files (a resolver supplies the text), LinkName.Table names
//    a table of a linked dictionary, and a view of the dictionary becomes its translated text;
//  - named parameters :Name stay parameters (bound, never pasted), named in lower case;
//  - the script BEGIN TRANSACTION; TRY ... CATCH ALL ... END; becomes a list of statements
//    run by the query, with ROLLBACK WORK and RAISE in its CATCH part.
// Anything else that SQLite would not read as meant is refused with SqlSyntax naming it.
#include <functional>
#include <string>
#include <vector>

namespace adsimpl {

struct Token {
    enum Kind { Ident, Quoted, String, Number, Param, Op, End };
    Kind kind = End;
    std::string text;
    bool is(const char* word) const;  // identifier, without regard to letter case
};

// Raises SqlSyntax for text that is no SQL of ours (unclosed quote, stray character).
std::vector<Token> tokenize(const std::string& sql);

// Names of the parameters in order of first appearance, lower case, each once.
std::vector<std::string> parameterNames(const std::string& sql);

struct ScriptStatement {
    enum Kind { Plain, Begin, Commit, Rollback, Raise };
    Kind kind = Plain;
    std::string sql;  // SQLite text for Plain
};

struct Translation {
    std::vector<ScriptStatement> body;     // the statements, or the TRY part of a script
    std::vector<ScriptStatement> onError;  // the CATCH ALL part
    bool hasCatch = false;
    bool isScript = false;
};

// Gives the SQLite text for a table name (link empty when not link-qualified). For a view it
// gives a parenthesised SELECT and sets isView.
using TableResolver = std::function<std::string(const std::string& link, const std::string& name, bool& isView)>;

Translation translate(const std::string& sql, const TableResolver& resolve);
// One SELECT-like statement (a view's text) translated to SQLite text.
std::string translateSingle(const std::string& sql, const TableResolver& resolve);

}  // namespace adsimpl
