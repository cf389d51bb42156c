/*
 * Rewrites SQL given by the programs into text that SQLite can run. The text is first cut into
 * tokens, the tokens are split into statements at semicolons, and each statement is then walked
 * once from left to right while its output is built, tokens joined by single spaces. Table names
 * go through the caller's resolver; TOP and ISNULL are rewritten, and transaction commands become
 * statement kinds instead of SQL. A BEGIN TRANSACTION; TRY ... CATCH ALL ... END script yields two
 * statement lists, one for the body and one for the error case. Whatever is not understood is
 * refused by raising an error.
 */
#include "SqlDialect.h"

#include <set>

#include "Sqlite.h"
#include "TableFormat.h"

namespace adsimpl {
namespace {

// Does not return, so the checks below need no else branch and the code after them may rely on
// what was checked.
[[noreturn]] void syntax(const std::string& what) {
    raise(adscode::SqlSyntax, "Nepodporovaný alebo chybný príkaz SQL: " + what, adscode::SqlSyntax);
}

// Bytes from 0x80 up count as letters, which keeps a UTF-8 name such as Číslo in one token. The
// parameter is unsigned because isalpha is undefined for negative values.
bool isIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// Folds ASCII letters only; the bytes of UTF-8 letters stay as they are. That is enough for the
// word lists below, which are plain ASCII.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Words that end a table reference, so they are never taken for an alias.
const std::set<std::string>& clauseWords() {
    // SET is here for UPDATE t SET and DEFAULT for INSERT INTO t DEFAULT VALUES; without them the
    // word after the table would pass as its alias. The same words also end a comma list of tables
    // in step().
    static const std::set<std::string> w = {
        "WHERE", "GROUP", "ORDER",  "LEFT",  "RIGHT",  "INNER",   "OUTER",  "JOIN",      "ON",    "CROSS",  "FULL",
        "UNION", "SET",   "HAVING", "LIMIT", "VALUES", "NATURAL", "EXCEPT", "INTERSECT", "USING", "SELECT", "DEFAULT"};
    return w;
}

// Statement beginnings we know how to run.
const std::set<std::string>& statementWords() {
    static const std::set<std::string> w = {"SELECT", "INSERT", "UPDATE", "DELETE"};
    return w;
}

// Dialect words SQLite would misread or lacks; named in the refusal.
const std::set<std::string>& unsupportedWords() {
    // Looked up for bare words only, so a column with such a name has to be written in double
    // quotes.
    static const std::set<std::string> w = {"CONTAINS", "CONVERT", "EXECUTE", "DECLARE",  "WHILE",
                                            "CURSOR",   "FETCH",   "START",   "PROCEDURE"};
    return w;
}

// Translates the tokens [begin, end) of one statement and serves for one run, as its state is not
// reset. It keeps references to the token list and the resolver, so both must outlive it.
class StatementTranslator {
public:
    StatementTranslator(const std::vector<Token>& toks, size_t begin, size_t end, const TableResolver& resolve)
        : t_(toks), pos_(begin), end_(end), resolve_(resolve) {}

    std::string run() {
        if (pos_ < end_ && t_[pos_].kind == Token::Ident && !statementWords().count(upper(t_[pos_].text)))
            syntax("príkaz " + t_[pos_].text);
        while (pos_ < end_) step();
        // Depth -1 lies below every recorded depth, so all LIMITs still waiting are written:
        // SELECT TOP 5 a FROM t ends in LIMIT 5.
        closeLimits(-1);
        return out_;
    }

private:
    // Looking ahead past the end gives an empty token, not the first token of the next statement.
    const Token& at(size_t i) const {
        static const Token end;
        return i < end_ ? t_[i] : end;
    }
    void emit(const std::string& s) {
        if (!out_.empty()) out_ += ' ';
        out_ += s;
    }
    void emitToken(const Token& tok) {
        switch (tok.kind) {
        // Lower case, as in parameterNames, so that the names the caller binds match those in the
        // translated text.
        case Token::Param: emit(":" + lowerAscii(tok.text)); break;
        default: emit(tok.text); break;
        }
    }

    // LIMITs of SELECT ... TOP n waiting for the end of their SELECT.
    struct PendingLimit {
        int depth;
        std::string count;
    };
    // Writes the LIMIT of each SELECT deeper than depthNow, innermost first, and leaves those of
    // the enclosing SELECTs waiting.
    void closeLimits(int depthNow) {
        while (!limits_.empty() && limits_.back().depth > depthNow) {
            emit("LIMIT " + limits_.back().count);
            limits_.pop_back();
        }
    }

    // Translates one table with its optional link and alias, starting at pos_ and leaving pos_
    // behind them. The resolver gets names without their surrounding quotes and supplies the text
    // that replaces them.
    void tableReference() {
        const Token& a = at(pos_);
        if (a.kind == Token::Op && a.text == "(") return;  // a subquery: translated as it comes
        if (a.kind != Token::Ident && a.kind != Token::Quoted) syntax("pri '" + a.text + "' sa očakáva názov tabuľky");
        std::string link, name = a.kind == Token::Quoted ? a.text.substr(1, a.text.size() - 2) : a.text;
        size_t next = pos_ + 1;
        // Two names joined by a dot are a link and a table in it; a single name leaves the link
        // empty.
        if (at(next).kind == Token::Op && at(next).text == "." &&
            (at(next + 1).kind == Token::Ident || at(next + 1).kind == Token::Quoted)) {
            link = name;
            const Token& n = at(next + 1);
            name = n.kind == Token::Quoted ? n.text.substr(1, n.text.size() - 2) : n.text;
            next += 2;
        }
        bool isView = false;
        std::string text = resolve_(link, name, isView);
        pos_ = next;
        const Token& after = at(pos_);
        // A quoted name still carries its quotes here, so "Order" is taken as an alias while a
        // bare ORDER ends the reference.
        bool hasAlias = after.is("AS") || ((after.kind == Token::Ident || after.kind == Token::Quoted) &&
                                           !clauseWords().count(upper(after.text)));
        emit(text);
        // Without an alias the table keeps its name for column references (Cis_Fir.Ico).
        if (!hasAlias && (isView || !link.empty())) emit("AS " + quoteIdent(name));
        if (hasAlias) {
            if (after.is("AS")) emitToken(at(pos_++));
            emitToken(at(pos_++));
        }
        inFromList_ = true;
    }

    // Translates what stands at pos_. Each branch either moves pos_ forward or raises, so the loop
    // in run() comes to an end.
    void step() {
        const Token& tok = at(pos_);
        if (tok.kind == Token::Op) {
            if (tok.text == "(") ++depth_;
            if (tok.text == ")") {
                // Must come before the parenthesis is written: in ( SELECT TOP 3 a FROM t ) the
                // SELECT has depth 1, closeLimits(0) writes LIMIT 3, and only then follows the
                // closing parenthesis.
                closeLimits(depth_ - 1);
                // The call is still listed when its parenthesis closes, so no comma came at its
                // own depth and the second argument is missing.
                if (!isnullCalls_.empty() && isnullCalls_.back() == depth_) syntax("ISNULL vyžaduje dva argumenty");
                --depth_;
            }
            // The comma between the two arguments of ISNULL; commas of nested calls lie deeper and
            // pass unchanged. ISNULL(a, 0) becomes IFNULL ( NULLIF ( a , '' ) , 0 ).
            if (tok.text == "," && !isnullCalls_.empty() && isnullCalls_.back() == depth_) {
                emit(", '' ) ,");
                isnullCalls_.pop_back();
                ++pos_;
                return;
            }
            emitToken(tok);
            ++pos_;
            // In FROM fak f, pol p the comma at the depth of FROM brings another table, which must
            // be resolved as well. Commas inside parentheses do not count, and a parenthesis ends
            // the list.
            if (tok.text == "," && inFromList_ && depth_ == fromDepth_) tableReference();
            else if (tok.text != ",") inFromList_ = inFromList_ && tok.text != "(" && tok.text != ")";
            return;
        }
        if (tok.kind != Token::Ident) {
            emitToken(tok);
            ++pos_;
            return;
        }
        const std::string word = upper(tok.text);
        if (unsupportedWords().count(word)) syntax(tok.text);
        if (word == "UNION" || word == "EXCEPT" || word == "INTERSECT") {
            // The LIMIT would have to stand before the UNION, where SQLite does not accept it.
            if (!limits_.empty() && limits_.back().depth == depth_) syntax("TOP v zloženom príkaze SELECT");
        }
        if (word == "SELECT") {
            emitToken(tok);
            ++pos_;
            inFromList_ = false;
            if (at(pos_).is("DISTINCT") || at(pos_).is("ALL")) emitToken(at(pos_++));
            if (at(pos_).is("TOP")) {
                // Only a literal number is taken; TOP with a parameter or an expression is
                // refused.
                if (at(pos_ + 1).kind != Token::Number) syntax("TOP bez čísla");
                // The LIMIT goes before the parenthesis that ends this SELECT, or at the end.
                limits_.push_back({depth_, at(pos_ + 1).text});
                pos_ += 2;
            }
            return;
        }
        if (word == "TOP") syntax("TOP mimo príkazu SELECT");
        // Only the call form is rewritten; ISNULL without a parenthesis goes out as it is.
        if (word == "ISNULL" && at(pos_ + 1).kind == Token::Op && at(pos_ + 1).text == "(") {
            // An empty Character value counts as null, as it does when read through a field,
            // so the first argument falls back to the second when it is empty too.
            emit("IFNULL ( NULLIF (");
            pos_ += 2;
            // Two parentheses were written but one is counted, as in the source. The comma branch
            // above writes the closing one of NULLIF.
            ++depth_;
            isnullCalls_.push_back(depth_);
            return;
        }
        if (word == "FROM" || word == "JOIN" || word == "UPDATE" || word == "INTO") {
            emitToken(tok);
            ++pos_;
            fromDepth_ = depth_;
            tableReference();
            // tableReference may have set the flag; only FROM opens a list in which a comma brings
            // the next table.
            inFromList_ = (word == "FROM");
            return;
        }
        // After such a word commas separate something else, as in ORDER BY a, b.
        if (clauseWords().count(word)) inFromList_ = false;
        emitToken(tok);
        ++pos_;
    }

    const std::vector<Token>& t_;
    size_t pos_, end_;
    const TableResolver& resolve_;
    std::string out_;
    // Parentheses of the source open at pos_, not those of the output.
    int depth_ = 0;
    // Depth at which the latest FROM, JOIN, UPDATE or INTO stood.
    int fromDepth_ = 0;
    bool inFromList_ = false;
    std::vector<PendingLimit> limits_;
    std::vector<int> isnullCalls_;  // depths of ISNULL calls whose first argument is still open
};

// Splits [begin, end) at semicolons outside parentheses.
std::vector<std::pair<size_t, size_t>> splitStatements(const std::vector<Token>& t, size_t begin, size_t end) {
    std::vector<std::pair<size_t, size_t>> out;
    int depth = 0;
    size_t start = begin;
    for (size_t i = begin; i < end; ++i) {
        if (t[i].kind != Token::Op) continue;
        if (t[i].text == "(") ++depth;
        else if (t[i].text == ")") --depth;
        else if (t[i].text == ";" && depth == 0) {
            // Empty statements are left out, so every range has at least one token, which
            // statementOf relies on. The tokens of a ; ; b give {0, 1} and {3, 4}.
            if (i > start) out.push_back({start, i});
            start = i + 1;
        }
    }
    if (end > start) out.push_back({start, end});
    return out;
}

// A transaction command counts only when it is the whole statement. With further words, such as
// COMMIT x, it goes to the translator, which refuses it by its first word.
ScriptStatement statementOf(const std::vector<Token>& t, size_t b, size_t e, const TableResolver& resolve) {
    ScriptStatement s;
    auto only = [&](size_t n) { return e - b == n; };
    if (t[b].is("COMMIT") && (only(1) || (only(2) && t[b + 1].is("WORK")))) s.kind = ScriptStatement::Commit;
    else if (t[b].is("ROLLBACK") && (only(1) || (only(2) && t[b + 1].is("WORK")))) s.kind = ScriptStatement::Rollback;
    else if (t[b].is("RAISE") && only(1)) s.kind = ScriptStatement::Raise;
    else if (t[b].is("BEGIN") && (only(1) || (only(2) && t[b + 1].is("TRANSACTION")))) s.kind = ScriptStatement::Begin;
    else s.sql = StatementTranslator(t, b, e, resolve).run();
    return s;
}

}  // namespace

// The word must be given in upper case, since only the token's text is folded. Strings and quoted
// names do not match, so a column "TOP" stays a column.
bool Token::is(const char* word) const {
    if (kind != Ident) return false;
    size_t n = std::char_traits<char>::length(word);
    if (text.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

// Cuts the text into tokens and drops white space and comments. A token keeps its text as written,
// quotes included; only a parameter loses its colon.
std::vector<Token> tokenize(const std::string& sql) {
    std::vector<Token> out;
    size_t i = 0, n = sql.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(sql[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t e = sql.find("*/", i + 2);
            if (e == std::string::npos) syntax("neukončený komentár");
            i = e + 2;
            continue;
        }
        Token tok;
        size_t start = i;
        if (isIdentStart(c)) {
            while (i < n && isIdentChar(static_cast<unsigned char>(sql[i]))) ++i;
            tok.kind = Token::Ident;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.')) ++i;
            tok.kind = Token::Number;
        } else if (c == '\'' || c == '"') {
            ++i;
            for (;;) {
                if (i >= n) syntax(c == '\'' ? "neukončený text" : "neukončený názov v úvodzovkách");
                if (static_cast<unsigned char>(sql[i]) == c) {
                    // A doubled quote stands for one quote inside the text, so 'a''b' stays a
                    // single token.
                    if (i + 1 < n && static_cast<unsigned char>(sql[i + 1]) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tok.kind = c == '\'' ? Token::String : Token::Quoted;
        } else if (c == ':' && i + 1 < n && isIdentStart(static_cast<unsigned char>(sql[i + 1]))) {
            ++i;
            while (i < n && isIdentChar(static_cast<unsigned char>(sql[i]))) ++i;
            tok.kind = Token::Param;
            // Stored here and not at the end of the loop, where the text would include the colon.
            tok.text = sql.substr(start + 1, i - start - 1);
            out.push_back(std::move(tok));
            continue;
        } else {
            // These must stay one token: the output puts a space between tokens, and < = is not an
            // operator in SQLite.
            static const char* twoChar[] = {"<>", "<=", ">=", "!=", "||", "=="};
            tok.kind = Token::Op;
            bool two = false;
            for (const char* op : twoChar)
                if (i + 1 < n && sql[i] == op[0] && sql[i + 1] == op[1]) two = true;
            if (two) {
                i += 2;
            } else if (std::string("=<>+-*/%(),.;").find(char(c)) != std::string::npos) {
                ++i;
            } else {
                // Other characters are refused, among them ?, so parameters have to be named.
                syntax(std::string("znak '") + char(c) + "'");
            }
        }
        tok.text = sql.substr(start, i - start);
        out.push_back(std::move(tok));
    }
    return out;
}

// Gives each name once, in order of first appearance; :Dok and :dok are the same parameter, dok.
std::vector<std::string> parameterNames(const std::string& sql) {
    std::vector<std::string> names;
    for (const auto& t : tokenize(sql)) {
        if (t.kind != Token::Param) continue;
        std::string n = lowerAscii(t.text);
        bool seen = false;
        for (const auto& x : names) seen = seen || x == n;
        if (!seen) names.push_back(n);
    }
    return names;
}

Translation translate(const std::string& sql, const TableResolver& resolve) {
    const std::vector<Token> t = tokenize(sql);
    Translation tr;
    // Also reached when the text holds nothing but white space and comments.
    if (t.empty()) syntax("prázdny príkaz");
    size_t i = 0;
    // BEGIN TRANSACTION; TRY <statements> CATCH ALL <statements> END;
    if (t.size() >= 3 && t[0].is("BEGIN") && t[1].is("TRANSACTION") && t[2].kind == Token::Op && t[2].text == ";" &&
        t.size() > 3 && t[3].is("TRY")) {
        tr.isScript = true;
        tr.body.push_back({ScriptStatement::Begin, ""});
        i = 4;
        size_t catchAt = t.size(), endAt = t.size();
        int depth = 0;
        // CATCH and END count only at the start of a statement and outside parentheses, so the END
        // of a CASE expression does not close the script.
        bool atStart = true;
        for (size_t k = i; k < t.size(); ++k) {
            if (t[k].kind == Token::Op && t[k].text == "(") ++depth;
            if (t[k].kind == Token::Op && t[k].text == ")") --depth;
            if (depth == 0 && atStart && t[k].is("CATCH") && catchAt == t.size()) catchAt = k;
            if (depth == 0 && atStart && t[k].is("END") && catchAt != t.size()) {
                endAt = k;
                break;
            }
            // A statement starts after a semicolon, after CATCH and after its ALL. The last two
            // let CATCH ALL END, with nothing to do on error, be recognised.
            atStart =
                (t[k].kind == Token::Op && t[k].text == ";") || (catchAt == k) || (catchAt + 1 == k && t[k].is("ALL"));
        }
        if (catchAt == t.size() || catchAt + 1 >= t.size() || !t[catchAt + 1].is("ALL")) syntax("TRY bez CATCH ALL");
        if (endAt == t.size()) syntax("TRY bez END");
        for (size_t k = endAt + 1; k < t.size(); ++k)
            if (!(t[k].kind == Token::Op && t[k].text == ";")) syntax("text za END: " + t[k].text);
        for (auto [b, e] : splitStatements(t, i, catchAt)) tr.body.push_back(statementOf(t, b, e, resolve));
        // Skips the two tokens CATCH and ALL.
        for (auto [b, e] : splitStatements(t, catchAt + 2, endAt)) tr.onError.push_back(statementOf(t, b, e, resolve));
        tr.hasCatch = true;
        return tr;
    }
    for (auto [b, e] : splitStatements(t, 0, t.size())) {
        ScriptStatement s = statementOf(t, b, e, resolve);
        if (s.kind == ScriptStatement::Raise) syntax("RAISE mimo CATCH");
        tr.body.push_back(std::move(s));
    }
    // Several plain statements alone do not set isScript; one transaction command among them does.
    for (const auto& s : tr.body)
        if (s.kind != ScriptStatement::Plain) tr.isScript = true;
    return tr;
}

// Accepts exactly one SELECT, as a view needs. A trailing semicolon does no harm, since
// splitStatements leaves out empty statements.
std::string translateSingle(const std::string& sql, const TableResolver& resolve) {
    const std::vector<Token> t = tokenize(sql);
    auto parts = splitStatements(t, 0, t.size());
    if (parts.size() != 1) syntax("pohľad musí byť jeden príkaz");
    if (!t[parts[0].first].is("SELECT")) syntax("pohľad musí byť príkaz SELECT");
    return StatementTranslator(t, parts[0].first, parts[0].second, resolve).run();
}

}  // namespace adsimpl
