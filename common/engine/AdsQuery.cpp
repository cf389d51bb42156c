/*
 * Runs SQL text against SQLite on behalf of a query object, either as an open result read row by
 * row or as a script run to its end. The text is translated first: table names become attached
 * SQLite schemas and view names become subqueries, while the query notes which attachments it uses
 * so that closing can give them back. An opened statement may be lent by the connection's cache,
 * and then its table list and column definitions come from the cache entry. Fields hold no values;
 * they read the statement's current row, so stepping or closing changes what they return. Failures
 * during Open or ExecSQL close the query before the error goes on.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <set>
#include <string_view>

#include "ConnectionImpl.h"
#include "FieldValue.h"
#include "SqlDialect.h"
#include "Sqlite.h"
#include "platform/ChangeWatch.h"
#include "platform/NoFollow.h"

using namespace adsimpl;

namespace {

// The value is a variant that stays monostate until a setter runs, and binding turns that state
// into SQL NULL.
class QueryParam final : public TAdsParam {
public:
    explicit QueryParam(std::string n) : name(std::move(n)) {}
    void SetAsString(const std::string& v) override { value = v; }
    void SetAsInteger(std::int64_t v) override { value = v; }
    const std::string name;  // lower case
    TAdsValue value;
};

// The declared type of a result column, when it comes straight from a table field; false for
// a computed column, whose type the value tells.
bool defFromDeclaration(const char* decl, TAdsFieldDef& def) {
    // SQLite gives a null declaration for an expression; as an empty string it matches nothing
    // below and the function returns false.
    const std::string d = decl ? decl : "";
    int width = 0, decimals = 0;
    // The count returned by sscanf is the test: "CHAR(20)" converts one number and gives width 20,
    // while a bare "CHAR" converts none and falls through to the next cases.
    if (std::sscanf(d.c_str(), "CHAR(%d)", &width) == 1) {
        def.type = TFieldType::ftString;
        def.width = width;
    } else if (d == "MEMO") def.type = TFieldType::ftMemo;
    else if (d == "INTEGER") def.type = TFieldType::ftInteger;
    else if (d == "SHORTINT") def.type = TFieldType::ftSmallint;
    else if (d == "AUTOINC") def.type = TFieldType::ftAutoInc;
    else if (d == "DOUBLE") def.type = TFieldType::ftFloat;
    else if (std::sscanf(d.c_str(), "NUMERIC(%d,%d)", &width, &decimals) == 2) {
        // Both numbers had to convert, so "NUMERIC(10,2)" gives width 10 and decimals 2, and a
        // form with one number is not accepted here.
        def.type = TFieldType::ftBCD;
        def.width = width;
        def.decimals = decimals;
    } else if (d == "DATE") def.type = TFieldType::ftDate;
    else if (d == "LOGICAL") def.type = TFieldType::ftBoolean;
    else if (d == "TIMESTAMP") def.type = TFieldType::ftDateTime;
    else return false;
    return true;
}

// The declaration wins over the value. Without a usable one, the storage class of the value
// decides, and a NULL value, or no row at all, ends up as ftString.
TAdsFieldDef defFromDeclaredType(const char* name, const char* decl, int valueType) {
    TAdsFieldDef def;
    def.name = name ? name : "";
    if (defFromDeclaration(decl, def)) return def;
    if (valueType == SQLITE_INTEGER) def.type = TFieldType::ftInteger;
    else if (valueType == SQLITE_FLOAT) def.type = TFieldType::ftFloat;
    else def.type = TFieldType::ftString;  // computed text: read as it is, no width
    return def;
}

}  // namespace

class TAdsQueryImpl;

namespace {

// A column of the current row, seen through the query. Each getter builds a fresh view of the live
// statement and converts it by def_, so one field object serves the whole result, and the setters
// raise. It keeps a reference to the query implementation and is destroyed by its close().
class QueryField final : public TField {
public:
    QueryField(TAdsQueryImpl& q, int col, TAdsFieldDef def) : q_(q), col_(col), def_(std::move(def)) {}
    const std::string& FieldName() const override { return def_.name; }
    TFieldType DataType() const override { return def_.type; }
    int Size() const override { return def_.width; }
    bool IsNull() const override { return valueIsNull(def_, view()); }
    std::string AsString() const override { return valueAsString(def_, view()); }
    std::int64_t AsInteger() const override { return valueAsInteger({&def_, &owner()}, view()); }
    double AsFloat() const override { return valueAsFloat({&def_, &owner()}, view()); }
    TAdsValue AsVariant() const override { return valueAsVariant(def_, view()); }
    void SetAsString(const std::string&) override { readOnly(); }
    void SetAsInteger(std::int64_t) override { readOnly(); }
    void SetAsFloat(double) override { readOnly(); }
    void SetAsVariant(const TAdsValue&) override { readOnly(); }
    void Clear() override { readOnly(); }

private:
    [[noreturn]] void readOnly() const {
        raise(adscode::ValueRefused, "Pole " + def_.name + " výsledku dotazu nie je možné nastaviť");
    }
    ValueView view() const;
    const std::string& owner() const;

    TAdsQueryImpl& q_;
    int col_;
    TAdsFieldDef def_;
};

}  // namespace

// The state behind a TAdsQuery. While open, it holds either a statement of its own in stmt_ or one
// lent by the cache in borrowed_, not both; stmt() hides the difference. The connection must
// outlive it, because closing, also from the destructor, goes through the connection's
// implementation.
class TAdsQueryImpl {
public:
    TAdsQueryImpl(TAdsQuery& owner, TAdsConnection& con) : owner_(owner), con_(con) {}
    ~TAdsQueryImpl() { close(); }

    // The name must occur in the current SQL text, compared in lower case, so the SQL has to be
    // set before its parameters. The entry is created on first request and later calls return the
    // same one. Values stay when the text changes, and a new text using the same parameter name
    // picks them up.
    TAdsParam& param(const std::string& name) {
        refreshParams();
        const std::string key = lowerAscii(name);
        bool known = false;
        for (const auto& n : parsed_->paramNames) known = known || n == key;
        if (!known) raise(adscode::ParamNotFound, "Príkaz SQL nemá parameter " + name);
        if (QueryParam* p = findParam(key)) return *p;
        return params_.emplace_back(key);
    }

    void open() {
        // Opening an open query changes nothing: the current row stays and new parameter values
        // are not bound until it is closed and opened again.
        if (active()) return;
        runGuarded([&] {
            refreshParams();
            TAdsConnectionImpl* con = con_.impl();
            CachedStatement* cached = con->cachedStatement(*parsed_);
            // An entry lent to another query is passed over, since two queries stepping one
            // statement would move each other's row. reuseCached goes last because on success it
            // has already counted this query as a user of the tables.
            if (cached && !cached->inUse && reuseCached(*cached)) {
                borrowed_ = cached;
                cached->inUse = true;
            } else {
                Translation tr = translateText();
                if (tr.isScript || tr.body.size() != 1)
                    raise(adscode::SqlSyntax, "Otvorenie dotazu vyžaduje jeden príkaz SELECT", adscode::SqlSyntax);
                stmt_ = prepare(tr.body[0].sql);
                // The column count is known once the statement is compiled, so one that returns no
                // rows, such as a plain UPDATE, is refused before anything has been executed.
                if (sqlite3_column_count(stmt_.get()) == 0)
                    raise(adscode::SqlSyntax, "Otvorenie dotazu vyžaduje príkaz SQL, ktorý vracia riadky",
                          adscode::SqlSyntax);
                // A null result means the cache did not take the statement, and the query goes on
                // owning it. Otherwise ownership moves: stmt_ must let go without finalizing, or
                // the cache would be left with a dead pointer.
                if (CachedStatement* kept = con->cacheStatement(parsed_, used_, stmt_.get())) {
                    stmt_.release();
                    borrowed_ = kept;
                    used_.clear();  // released through the borrowed statement's list
                }
            }
            // Registered before binding and stepping, so if either raises, the close() in
            // runGuarded also takes the registration back.
            con->registerQuery(this);
            registered_ = true;
            // prepare() has bound a new statement already; a borrowed one skipped it and still has
            // the bindings of its previous use.
            bindParams(stmt());
            // Stepping to the first row here makes Eof meaningful directly after Open: an empty
            // result reports true without a call to Next.
            stepRow();
            // Fields whose definitions the declarations fix are made when first asked for (a
            // lookup that only asks for Eof needs none); a computed column's type is the first
            // row's, so those are made now.
            if (!columnsDeclared()) makeFields();
        });
    }

    // Runs the script's body and, if that fails, its error handler when it has one. Whether a
    // transaction is open is read from SQLite's autocommit flag rather than tracked, because the
    // script's own COMMIT or ROLLBACK may have ended it already.
    void execSql() {
        runGuarded([&] {
            Translation tr = translateText();
            TAdsConnectionImpl* con = con_.impl();
            // Comes before the script because run() skips BEGIN when a transaction is already
            // open.
            con->commitTableWrites();
            sqlite3* db = con->db();
            bool began = false;
            try {
                for (const auto& s : tr.body) run(s, began);
                // Kept inside the try so that a failed commit is handled like a failed statement,
                // by the script's handler if there is one.
                if (began && !sqlite3_get_autocommit(db))
                    exec(db, "COMMIT", adscode::WriteFailed, "Potvrdenie zmien zlyhalo");
            } catch (const EADSDatabaseError& failure) {
                // Without a handler the whole open transaction is undone and the original error
                // goes on to the caller.
                if (!tr.hasCatch) {
                    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
                for (const auto& s : tr.onError) {
                    // A Raise in the handler ends it: what is still open is rolled back, the
                    // statements after it are skipped, and the bare throw passes on the body's
                    // error, not a new one.
                    if (s.kind == ScriptStatement::Raise) {
                        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                        throw;
                    }
                    run(s, began);
                }
                (void)failure;
            }
            // Reached also when the handler ran through without a Raise. A transaction it left
            // open is committed here, including what the body wrote before the failure: with
            // BEGIN, a good INSERT and a failing one, the first INSERT is kept unless the handler
            // rolls back.
            if (!sqlite3_get_autocommit(db)) exec(db, "COMMIT", adscode::WriteFailed, "Potvrdenie zmien zlyhalo");
            releaseTables();
        });
    }

    // May be called repeatedly; each part is reset, so a second call finds nothing to give back.
    // Field references handed out earlier end here. The query's own statement is finalized before
    // its tables are released, so no read of them is still pending. After a disconnect nothing is
    // returned to the connection but the registration.
    void close() {
        fields_.clear();
        fieldsMade_ = false;
        fieldOwner_.clear();
        stmt_ = Stmt();
        releaseTables();  // before the statement, whose list names a borrowed statement's tables
        if (borrowed_ && con_.impl()->connected()) con_.impl()->releaseStatement(borrowed_);
        borrowed_ = nullptr;
        onRow_ = false;
        if (registered_) con_.impl()->unregisterQuery(this);
        registered_ = false;
    }

    // The definitions of a borrowed statement's columns that its declarations fix, read once
    // per cached statement (a lookup per record would parse them again each time).
    const std::vector<std::optional<TAdsFieldDef>>& declaredColumns() {
        sqlite3_stmt* st = stmt();
        auto& known = borrowed_->declaredColumns;
        if (known.empty()) {
            known.resize(size_t(sqlite3_column_count(st)));
            for (int c = 0; c < int(known.size()); ++c) {
                TAdsFieldDef def;
                def.name = sqlite3_column_name(st, c) ? sqlite3_column_name(st, c) : "";
                if (defFromDeclaration(sqlite3_column_decltype(st, c), def)) known[size_t(c)] = std::move(def);
            }
        }
        return known;
    }

    // True when the declarations fix every column of a borrowed statement.
    bool columnsDeclared() {
        if (!borrowed_) return false;
        const auto& known = declaredColumns();
        return std::all_of(known.begin(), known.end(), [](const auto& def) { return def.has_value(); });
    }

    // A column's definition: its declaration's, else what the current row's value tells.
    TAdsFieldDef columnDef(int i) {
        sqlite3_stmt* st = stmt();
        if (borrowed_) {
            const auto& known = declaredColumns();
            if (size_t(i) < known.size() && known[size_t(i)]) return *known[size_t(i)];
        }
        const int type = onRow_ ? sqlite3_column_type(st, i) : SQLITE_NULL;
        return defFromDeclaredType(sqlite3_column_name(st, i), sqlite3_column_decltype(st, i), type);
    }

    // Builds the fields once per opening. They are held by pointer, so a TField reference given to
    // a caller stays valid until close().
    void makeFields() {
        if (fieldsMade_ || !active()) return;
        const int columns = sqlite3_column_count(stmt());
        fields_.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i) fields_.push_back(std::make_unique<QueryField>(*this, i, columnDef(i)));
        fieldsMade_ = true;
    }

    // "dotazu nad <dictionary>" for the fields' messages, made when one needs it.
    const std::string& fieldOwner() {
        if (fieldOwner_.empty()) fieldOwner_ = "dotazu nad " + con_.ConnectPath;
        return fieldOwner_;
    }

    bool active() const { return stmt_ || borrowed_; }
    bool onRow() const { return onRow_; }
    sqlite3_stmt* stmt() const { return borrowed_ ? borrowed_->stmt : stmt_.get(); }

    // A reset runs the statement again from the start but keeps its bindings, so the rows are
    // those for the values bound at Open, not for parameters changed since.
    void first() {
        requireOpen("First");
        sqlite3_reset(stmt());
        stepRow();
    }
    void next() {
        requireOpen("Next");
        // Past the end nothing is stepped: SQLite would restart a finished statement and Eof would
        // turn false again on the first row.
        if (onRow_) stepRow();
    }
    // Zero for a closed query, because makeFields() returns early; the two field accessors below
    // raise instead.
    int fieldCount() {
        makeFields();
        return int(fields_.size());
    }
    TField& field(int i) {
        requireOpen("Fields");
        makeFields();
        if (i < 0 || i >= int(fields_.size()))
            raise(adscode::FieldNotFound, "Dotaz nemá pole číslo " + std::to_string(i));
        return *fields_[size_t(i)];
    }
    TField& fieldByName(const std::string& name) {
        requireOpen("FieldByName(" + name + ")");
        makeFields();
        // Names match without regard to case and the leftmost column wins, so with two columns of
        // the same name the second is reachable by index alone.
        for (auto& f : fields_)
            if (equalsNoCase(f->FieldName(), name)) return *f;
        raise(adscode::FieldNotFound, "Pole " + name + " sa vo výsledku dotazu nenachádza");
    }

private:
    void requireOpen(const std::string& what) const {
        if (!active()) raise(adscode::TableNotOpen, what + ": dotaz nie je otvorený");
    }

    std::string text() const {
        std::string s;
        for (size_t i = 0; i < owner_.SQL.size(); ++i) {
            if (i) s += '\n';
            s += owner_.SQL[i];
        }
        return s;
    }

    // Whether the SQL lines, joined as text() joins them, are t (without joining them: a
    // lookup per record asks this several times).
    bool textIs(const std::string& t) const {
        std::string_view rest = t;
        for (size_t i = 0; i < owner_.SQL.size(); ++i) {
            if (i) {
                if (rest.empty() || rest.front() != '\n') return false;
                rest.remove_prefix(1);
            }
            const std::string& line = owner_.SQL[i];
            if (rest.substr(0, line.size()) != line) return false;
            rest.remove_prefix(line.size());
        }
        return rest.empty();
    }

    // Brings parsed_ in line with the SQL lines, which the caller can edit between calls. Cheapest
    // first: the text parsed last, then an equal text among the connection's cached statements,
    // whose parse is shared, and a new parse at the end. The cache is asked only when connected,
    // so parameters can be set before connecting.
    void refreshParams() {
        if (parsed_ && textIs(parsed_->text)) return;
        const CachedStatement* cached =
            con_.impl()->connected() ? con_.impl()->findStatement([&](const std::string& t) { return textIs(t); })
                                     : nullptr;
        if (cached) {
            parsed_ = cached->parsed;
            return;
        }
        std::string t = text();
        std::vector<std::string> names = parameterNames(t);
        parsed_ = std::make_shared<const ParsedQueryText>(ParsedQueryText{std::move(t), std::move(names)});
    }

    QueryParam* findParam(std::string_view key) {
        for (auto& p : params_)
            if (p.name == key) return &p;
        return nullptr;
    }

    // Every failure of a statement carries a statement code.
    template <class F>
    void runGuarded(F&& body) {
        try {
            con_.impl()->requireConnected("Dotaz");
            body();
        } catch (const EADSDatabaseError& e) {
            close();
            if (e.SQLErrorCode != 0) throw;
            throw EADSDatabaseError(e.ACEErrorCode, e.ACEErrorCode, e.what());
        }
    }

    // Turns the SQL text into SQLite statements. The resolver is called for table names and has a
    // side effect: the attachments it makes are recorded in used_, and the caller must see that
    // they are released.
    Translation translateText() {
        refreshParams();
        TAdsConnectionImpl* con = con_.impl();
        int viewDepth = 0;
        TableResolver resolve = [&](const std::string& link, const std::string& name, bool& isView) -> std::string {
            // Views are looked up for names without a link, and before tables, so a view hides a
            // table of the same name.
            if (link.empty()) {
                auto v = con->catalogue().views.find(lowerAscii(name));
                if (v != con->catalogue().views.end()) {
                    // Counts nesting, not the number of views: the depth goes down again after
                    // each one, so ten views side by side pass, while a view naming itself is
                    // stopped when the ninth level is entered.
                    if (++viewDepth > 8)
                        raise(adscode::SqlSyntax, "Pohľad " + name + " odkazuje sám na seba", adscode::SqlSyntax);
                    isView = true;
                    std::string inner = "(" + translateSingle(v->second, resolve) + ")";
                    --viewDepth;
                    return inner;
                }
            }
            const std::string dir = link.empty() ? con->directoryWin() : con->dictionaryDirectoryWin(link);
            Attachment& a = con->attachTable(dir, name);
            // Recorded before the checks below, so that when one of them raises, close() still
            // finds the attachment and releases it.
            used_.push_back(a.schema);
            if (a.indexProblemCode) raise(a.indexProblemCode, a.indexProblem, a.indexProblemCode);
            if (a.collationMismatch)
                raise(adscode::CollationMismatch,
                      "Indexy tabuľky " + dir + "\\" + name + " boli vytvorené pri inom triedení",
                      adscode::CollationMismatch);
            return a.schema + "." + quoteIdent(a.table.sqlName);
        };
        return translate(text(), resolve);
    }

    // The tables of a cached statement are checked as a new translation would check them: the
    // same files still, and their indexes of the current collation. False: prepare anew.
    bool reuseCached(const CachedStatement& cached) {
        TAdsConnectionImpl* con = con_.impl();
        for (const auto& s : cached.schemas) {
            Attachment* a = con->findAttachment(s);
            if (!a || !TAdsConnectionImpl::stillTheAttachedFile(*a)) return false;
            con->refreshIndexState(*a, true);
            if (a->indexProblemCode) raise(a->indexProblemCode, a->indexProblem, a->indexProblemCode);
            if (a->collationMismatch)
                raise(adscode::CollationMismatch,
                      "Indexy tabuľky " + a->displayPath + " boli vytvorené pri inom triedení",
                      adscode::CollationMismatch);
        }
        // Users are counted in a second pass, after every table has passed. A false return or a
        // raise in the first pass therefore leaves no counts behind, and releaseTables() later
        // takes back one per list entry.
        for (const auto& s : cached.schemas) ++con->findAttachment(s)->users;
        return true;
    }

    // Compiles one statement and binds the current parameter values, so callers can step it right
    // away. A rejected text raises with SQLite's message.
    Stmt prepare(const std::string& sql) {
        sqlite3* db = con_.impl()->db();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            raiseSqlite(db, adscode::SqlExecution, "Príkaz SQL bol odmietnutý", adscode::SqlExecution);
        }
        Stmt out;
        out = Stmt(db, st);
        bindParams(st);
        return out;
    }

    // Prepares a statement of ExecSQL. Below the data root nothing is written through a link: a
    // table the statement inserts into, updates or deletes from is refused, naming the link, when
    // its file or a folder on its way is one (tables it only reads stay allowed).
    Stmt prepareWrite(const std::string& sql) {
        sqlite3* db = con_.impl()->db();
        std::set<std::string> written;
        // SQLite calls the authorizer while compiling, which reveals the written schemas before a
        // row is touched. The callback allows everything and just collects; a set is enough, since
        // several actions on one schema need one check.
        sqlite3_set_authorizer(
            db,
            [](void* out, int action, const char*, const char*, const char* schema, const char*) {
                if ((action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) && schema)
                    static_cast<std::set<std::string>*>(out)->insert(schema);
                return SQLITE_OK;
            },
            &written);
        Stmt st;
        try {
            st = prepare(sql);
        } catch (...) {
            // The authorizer holds the address of the local set, so it must be removed on this
            // path as well as the normal one, or a later prepare would write into a dead object.
            sqlite3_set_authorizer(db, nullptr, nullptr);
            throw;
        }
        sqlite3_set_authorizer(db, nullptr, nullptr);
        for (const std::string& schema : written) {
            Attachment* a = con_.impl()->findAttachment(schema);
            // Schemas that are not attached tables have no table file to check.
            if (!a || !a->isTable) continue;
            const std::string base = a->displayPath.substr(0, a->displayPath.size() - 4);  // without ".adt"
            const std::string& link = TAdsConnectionImpl::linkOnTheWay(*a);
            if (!link.empty())
                raise(adscode::WriteFailed, "Príkaz SQL nie je možné vykonať: tabuľka " + base +
                                                " je dostupná cez symbolický odkaz " + link +
                                                " a cez symbolický odkaz sa nič nezapisuje");
        }
        return st;
    }

    void bindParams(sqlite3_stmt* st) {
        // SQLite numbers parameters from 1. One without a name, or with a prefix other than a
        // colon, is left as it is.
        for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
            const char* n = sqlite3_bind_parameter_name(st, i);
            if (!n || n[0] != ':') continue;
            // Skips the colon and compares exactly with the stored lower-case name; a parameter
            // without a match is bound as NULL.
            const QueryParam* p = findParam(n + 1);
            if (!p || std::holds_alternative<std::monostate>(p->value)) {
                // NULL is bound explicitly because a reused statement would otherwise keep the
                // value from its previous run.
                sqlite3_bind_null(st, i);
            } else if (auto* iv = std::get_if<std::int64_t>(&p->value)) {
                sqlite3_bind_int64(st, i, *iv);
            } else if (auto* sv = std::get_if<std::string>(&p->value)) {
                // Character values are stored without trailing blanks and compare without
                // them; a text read from a field (filled to its width) must find its record
                // also where a comparison falls back to plain byte order.
                size_t n = sv->size();
                while (n > 0 && (*sv)[n - 1] == ' ') --n;
                // "AB  " is bound as "AB", and a value of blanks becomes empty text, not NULL.
                // SQLITE_TRANSIENT makes SQLite copy the bytes, so the parameter may be changed
                // while the statement is open.
                sqlite3_bind_text(st, i, sv->data(), int(n), SQLITE_TRANSIENT);
            }
        }
    }

    void run(const ScriptStatement& s, bool& began) {
        sqlite3* db = con_.impl()->db();
        switch (s.kind) {
        case ScriptStatement::Begin:
            // SQLite does not nest BEGIN, so a second one joins the open transaction.
            if (sqlite3_get_autocommit(db)) exec(db, "BEGIN", adscode::SqlExecution, "Príkaz BEGIN TRANSACTION zlyhal");
            began = true;
            return;
        case ScriptStatement::Commit:
            // A COMMIT outside a transaction is an error in SQLite; here it does nothing, and so
            // does the ROLLBACK below.
            if (!sqlite3_get_autocommit(db)) {
                int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK)
                    raise(adscode::WriteFailed, std::string("Príkaz COMMIT WORK zlyhal: ") + sqlite3_errmsg(db),
                          adscode::WriteFailed);
            }
            return;
        case ScriptStatement::Rollback:
            if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        case ScriptStatement::Raise: return;
        case ScriptStatement::Plain: break;
        }
        Stmt st = prepareWrite(s.sql);
        int rc;
        // Rows are discarded, but the loop has to go on to SQLITE_DONE, as a statement that
        // returns rows is not finished before that.
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) raiseSqlite(db, adscode::SqlExecution, "Príkaz SQL zlyhal", adscode::SqlExecution);
    }

    // The one place that moves the cursor. onRow_ is set before the error check, so a failed step
    // leaves the query off any row rather than on the previous one.
    void stepRow() {
        int rc = sqlite3_step(stmt());
        onRow_ = rc == SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            raiseSqlite(con_.impl()->db(), adscode::SqlExecution, "Príkaz SQL zlyhal", adscode::SqlExecution);
    }

    // The tables the statement reads: a borrowed statement's list, else the query's own.
    const std::vector<std::string>& tablesInUse() const { return borrowed_ ? borrowed_->schemas : used_; }

    // Gives back one use per listed table. A borrowed statement's list belongs to the cache and is
    // left intact, so close() must drop borrowed_ afterwards or the same uses would be returned
    // twice.
    void releaseTables() {
        TAdsConnectionImpl* con = con_.impl();
        if (con->connected())
            for (const auto& s : tablesInUse()) con->releaseAttachment(s, false);
        used_.clear();
    }

    TAdsQuery& owner_;
    TAdsConnection& con_;
    std::shared_ptr<const ParsedQueryText> parsed_;  // of the text the parameters were read from
    std::list<QueryParam> params_;                   // a few; a list keeps each where ParamByName gave it
    Stmt stmt_;
    bool onRow_ = false;
    std::string fieldOwner_;
    std::vector<std::unique_ptr<QueryField>> fields_;
    bool fieldsMade_ = false;
    std::vector<std::string> used_;  // tables of a statement of its own (not borrowed)
    bool registered_ = false;
    CachedStatement* borrowed_ = nullptr;  // from the connection's cache, given back at Close
};

// Gives code that sees just the declared class a way to close a query. Being noexcept, it would
// end the program if close() threw.
void closeQueryForDisconnect(TAdsQueryImpl* q) noexcept { q->close(); }

const std::string& QueryField::owner() const { return q_.fieldOwner(); }

// Describes the current value without copying text: the pointer belongs to SQLite and is good
// until the statement is stepped, reset or finalized. A default view stands both for NULL and for
// no current row.
ValueView QueryField::view() const {
    ValueView v;
    if (!q_.onRow()) return v;
    sqlite3_stmt* st = q_.stmt();
    int type = sqlite3_column_type(st, col_);
    if (type == SQLITE_NULL) return v;
    // A number in an ftString column is also read as text, with SQLite doing the conversion. The
    // length is asked after the text because that conversion determines it.
    if (def_.type == TFieldType::ftString || type == SQLITE_TEXT || type == SQLITE_BLOB) {
        v.kind = Slot::Text;
        v.s = reinterpret_cast<const char*>(sqlite3_column_text(st, col_));
        v.n = sqlite3_column_bytes(st, col_);
        // SQLite returns a null pointer for a blob of zero length; an empty string keeps it
        // distinct from NULL.
        if (!v.s) v.s = "";
    } else if (type == SQLITE_INTEGER) {
        v.kind = Slot::Int;
        v.i = sqlite3_column_int64(st, col_);
    } else {
        v.kind = Slot::Real;
        v.d = sqlite3_column_double(st, col_);
    }
    return v;
}

// ---- TAdsQuery ----------------------------------------------------------------------------------

TAdsQuery::TAdsQuery(TAdsConnection& connection) : impl_(std::make_unique<TAdsQueryImpl>(*this, connection)) {}
// Defaulted here, where TAdsQueryImpl is complete, as the unique_ptr needs that to delete it; its
// destructor closes the query.
TAdsQuery::~TAdsQuery() = default;
TAdsParam& TAdsQuery::ParamByName(const std::string& name) { return impl_->param(name); }
// Each operation reads the change watch's reports once (see ChangeCheckScope).
void TAdsQuery::Open() {
    plat::ChangeCheckScope once;
    impl_->open();
}
void TAdsQuery::ExecSQL() {
    plat::ChangeCheckScope once;
    impl_->execSql();
}
void TAdsQuery::Close() { impl_->close(); }
bool TAdsQuery::Active() const { return impl_->active(); }
void TAdsQuery::First() { impl_->first(); }
void TAdsQuery::Next() { impl_->next(); }
// Also true for a query that is not open, as no row is current then.
bool TAdsQuery::Eof() const { return !impl_->onRow(); }
int TAdsQuery::FieldCount() const { return impl_->fieldCount(); }
TField& TAdsQuery::Fields(int index) { return impl_->field(index); }
TField& TAdsQuery::FieldByName(const std::string& name) { return impl_->fieldByName(name); }
