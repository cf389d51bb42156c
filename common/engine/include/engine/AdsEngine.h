#pragma once
// The database engine layer: dictionaries, exclusive tables with index and memo files, and SQL,
// on SQLite. Objects carry the names the programs use (TAdsConnection, TAdsTable, TAdsQuery,
// TAdsSettings, EADSDatabaseError). File formats: docs/file-formats.md.
//
// Threads: a connection and everything bound to it belong to one thread at a time (the worker
// during a run); nothing here is shared between connections except the read-only collation.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// ---- errors -------------------------------------------------------------------------------

// Engine codes (ACEErrorCode / SQLErrorCode). Documented in docs/file-formats.md.
namespace adscode {
constexpr int CollationMismatch = 5175;  // index built under another collation
constexpr int FileNotFound = 5004;       // table, memo, index or dictionary file missing
constexpr int FileDamaged = 5005;        // not a file of ours, or unreadable
constexpr int TableLocked = 5006;        // opened exclusively elsewhere
constexpr int NotConnected = 5007;       // operation needs a connected connection
constexpr int TableNotOpen = 5008;       // operation needs an open table
constexpr int FieldNotFound = 5009;
constexpr int ValueRefused = 5010;       // a value a field does not accept
constexpr int LoginFailed = 5011;        // user or password do not match the dictionary
constexpr int CompanionMismatch = 5012;  // .ai/.am missing or of another dictionary
constexpr int SqlSyntax = 5013;          // statement we cannot parse or do not support
constexpr int SqlExecution = 5014;       // SQLite refused the statement
constexpr int WriteFailed = 5015;        // disk write or commit failed
constexpr int ParamNotFound = 5016;
constexpr int UserRaised = 5017;    // RAISE inside a script
constexpr int NotAppending = 5018;  // a field was set while no record is being appended
}  // namespace adscode

class EADSDatabaseError : public std::runtime_error {
public:
    EADSDatabaseError(int aceErrorCode, int sqlErrorCode, const std::string& message)
        : std::runtime_error(message), ACEErrorCode(aceErrorCode), SQLErrorCode(sqlErrorCode) {}
    EADSDatabaseError(int aceErrorCode, int sqlErrorCode, const std::string& message, int sqliteCode,
                      std::string sqliteMessage)
        : std::runtime_error(message),
          ACEErrorCode(aceErrorCode),
          SQLErrorCode(sqlErrorCode),
          SqliteCode(sqliteCode),
          SqliteMessage(std::move(sqliteMessage)) {}
    int ACEErrorCode;
    int SQLErrorCode;  // 0 unless a statement failed
    // SQLite's own extended result code and message when SQLite reported the failure (else 0, "").
    int SqliteCode = 0;
    std::string SqliteMessage;
};

// ---- values and fields ----------------------------------------------------------------------

enum class TFieldType {
    ftString,    // Character(n)
    ftMemo,      // Memo (values in the .adm file)
    ftInteger,   // Integer
    ftSmallint,  // ShortInteger
    ftAutoInc,   // AutoIncrement
    ftFloat,     // Double
    ftBCD,       // Numeric(n,d)
    ftDate,      // Date
    ftBoolean,   // Logical
    ftDateTime   // Timestamp
};

// A stored value: null, integer (also logical 0/1), real, or text (also dates as
// "YYYY-MM-DD" and timestamps as "YYYY-MM-DD hh:mm:ss").
using TAdsValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct TAdsFieldDef {
    std::string name;
    TFieldType type = TFieldType::ftString;
    int width = 0;     // Character and Numeric
    int decimals = 0;  // Numeric
};

struct TAdsIndexDef {
    std::string tag;
    std::vector<std::string> fields;  // key fields in order
    bool unique = false;
};

// One field of an open table or of a query's current row.
// Character fields read back filled with blanks to their width; an empty or null Character
// value reads as the empty text and counts as null. Other types keep real nulls.
class TField {
public:
    virtual ~TField() = default;
    virtual const std::string& FieldName() const = 0;
    virtual TFieldType DataType() const = 0;
    virtual int Size() const = 0;
    virtual bool IsNull() const = 0;
    virtual std::string AsString() const = 0;
    virtual std::int64_t AsInteger() const = 0;
    virtual double AsFloat() const = 0;
    virtual TAdsValue AsVariant() const = 0;
    // Setters raise EADSDatabaseError (ValueRefused) for a value the field does not accept;
    // a query's fields are read-only.
    virtual void SetAsString(const std::string& v) = 0;
    virtual void SetAsInteger(std::int64_t v) = 0;
    virtual void SetAsFloat(double v) = 0;
    virtual void SetAsVariant(const TAdsValue& v) = 0;
    virtual void Clear() = 0;
};

// ---- settings -------------------------------------------------------------------------------

// Engine settings: date format for dates read or written as text, local engine only.
// The administrator's name and password come from UCTO_ENGINE_USER / UCTO_ENGINE_PASSWORD.
struct TAdsSettings {
    std::string DateFormat = "dd.MM.ccyy";
    void Apply() const;                    // makes DateFormat the process-wide format for date texts
    static std::string DefaultUsername();  // "AdsSys" unless set
    static std::string DefaultPassword();  // from the setting; never logged or shown
};

enum TAdsIndexCollationMismatch { icmError, icmReindex };

// ---- connection -----------------------------------------------------------------------------

class TAdsConnectionImpl;

class TAdsConnection {
public:
    TAdsConnection();
    ~TAdsConnection();
    TAdsConnection(const TAdsConnection&) = delete;
    TAdsConnection& operator=(const TAdsConnection&) = delete;

    // Windows-form path of the dictionary (.add). Change it only while disconnected.
    std::string ConnectPath;
    std::string Username = TAdsSettings::DefaultUsername();
    std::string Password = TAdsSettings::DefaultPassword();
    // Opens the dictionary and every table file read-only, for inspection: queries read, nothing
    // is written, no journal mode is set. Tables cannot be opened on such a connection.
    bool ReadOnly = false;

    void Connect();     // opens and checks the dictionary, or raises EADSDatabaseError
    void Disconnect();  // harmless when not connected; closes the tables bound to it
    bool IsConnected() const;
    std::string DatabaseDirectory() const;  // directory of ConnectPath, no trailing backslash

    TAdsConnectionImpl* impl() { return impl_.get(); }

private:
    std::unique_ptr<TAdsConnectionImpl> impl_;
};

// ---- table ----------------------------------------------------------------------------------

class TAdsTableImpl;

class TAdsTable {
public:
    TAdsTable();
    ~TAdsTable();
    TAdsTable(const TAdsTable&) = delete;
    TAdsTable& operator=(const TAdsTable&) = delete;

    TAdsConnection* AdsConnection = nullptr;
    std::string TableName;  // base name, without extension
    std::string IndexName = "ADS_DEFAULT";
    bool Exclusive = true;
    TAdsIndexCollationMismatch IndexCollationMismatch = icmError;

    void Open();   // exclusive; raises EADSDatabaseError (5175 under icmError for another collation)
    void Close();  // commits pending writes; harmless when closed
    bool Active() const;

    void AdsReindex();  // rebuilds every index under the current collation
    void EmptyTable();  // deletes every record (and memo value)

    void First();
    void Next();
    bool Eof() const;
    int RecordCount() const;

    void Append();  // a new record with every field null
    void Post();    // writes it; raises EADSDatabaseError naming table and field on refusal
    void Cancel();  // drops the record being appended

    int FieldCount() const;
    TField& Fields(int index);
    TField* FindField(const std::string& name);    // without regard to letter case
    TField& FieldByName(const std::string& name);  // raises when missing

    std::string DatabasePath() const;  // directory of the table files, no trailing backslash

    TAdsTableImpl* impl() { return impl_.get(); }

private:
    std::unique_ptr<TAdsTableImpl> impl_;
};

// ---- query ----------------------------------------------------------------------------------

class TAdsQueryImpl;

class TAdsParam {
public:
    virtual ~TAdsParam() = default;
    virtual void SetAsString(const std::string& v) = 0;
    virtual void SetAsInteger(std::int64_t v) = 0;
};

class TAdsQuery {
public:
    explicit TAdsQuery(TAdsConnection& connection);
    ~TAdsQuery();
    TAdsQuery(const TAdsQuery&) = delete;
    TAdsQuery& operator=(const TAdsQuery&) = delete;

    std::vector<std::string> SQL;  // the statement's lines, joined with line breaks

    TAdsParam& ParamByName(const std::string& name);  // raises when the text has no such parameter
    void Open();                                      // runs a statement with a result set
    void ExecSQL();                                   // runs a statement or a BEGIN TRANSACTION; TRY ... END; script
    void Close();
    bool Active() const;

    void First();
    void Next();
    bool Eof() const;
    int FieldCount() const;
    TField& Fields(int index);
    TField& FieldByName(const std::string& name);

private:
    std::unique_ptr<TAdsQueryImpl> impl_;
};

// ---- creation and maintenance (tools, templates, tests) --------------------------------------

namespace ads {

struct DictionaryDef {
    std::vector<std::pair<std::string, std::string>> views;  // name, SQL text in our dialect
    std::vector<std::pair<std::string, std::string>> links;  // name, path of another .add relative to this one
};

// Creates <dir>\<name>.adt (and .adi when indexes are given, .adm when a memo field exists).
// Raises EADSDatabaseError on failure; an existing file is never overwritten.
void createTable(const std::string& dirWin, const std::string& tableName, const std::vector<TAdsFieldDef>& fields,
                 const std::vector<TAdsIndexDef>& indexes);

// Creates the dictionary .add with its companions .ai and .am (same stamp); an existing .add
// is never overwritten.
void createDictionary(const std::string& addPathWin, const DictionaryDef& def, const std::string& username,
                      const std::string& password);

// The identity of the engine's current collation (name + ICU collator version).
std::string currentCollationIdentity();
// The identity recorded in a table's index file ("" when the table has no .adi).
std::string readCollationIdentity(const std::string& adtPathWin);
// Writes another identity into a table's index file (to reproduce indexes built elsewhere).
void stampCollationIdentity(const std::string& adtPathWin, const std::string& identity);

// Field definitions of a table file, read without opening it exclusively.
std::vector<TAdsFieldDef> readFieldDefs(const std::string& adtPathWin);
std::vector<TAdsIndexDef> readIndexDefs(const std::string& adtPathWin);

// Every record of a table file in record order, read without opening the table exclusively and
// without changing any file (inspection and reconciliation tools). Values are the stored ones:
// Character without trailing blanks (empty, never null), memo fields as their text, dates as
// "YYYY-MM-DD". The reader holds a shared lock like a query, so a table opened exclusively by
// another program is refused (TableLocked); also FileNotFound, FileDamaged.
using RecordVisitor = std::function<void(const std::vector<TAdsValue>& values)>;
void readRecords(const std::string& adtPathWin, const RecordVisitor& onRecord);
// The number of records of a table file, read the same way.
long long countRecords(const std::string& adtPathWin);
// Reads every record of a table file to its end, in the order of the records, without converting
// a value: the records counted, or the engine's error at the first record that cannot be read
// (a damaged page or record). Memo values are not read.
long long readEveryRecord(const std::string& adtPathWin);

}  // namespace ads
