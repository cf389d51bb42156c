#pragma once
// Inside of an open table: its attachment on the connection's handle, the cursor in record
// number order, the record being appended and the prepared statements that write it.
#include <memory>
#include <string>
#include <vector>

#include "FieldValue.h"
#include "FileLocks.h"
#include "Sqlite.h"
#include "TableFormat.h"
#include "engine/AdsEngine.h"

class TAdsConnectionImpl;
class TAdsTableImpl;

namespace adsimpl {

struct FoundTableFile;

class TableField final : public TField {
public:
    TableField(TAdsTableImpl& table, int index, TAdsFieldDef def)
        : table_(table), index_(index), def_(std::move(def)) {}
    const std::string& FieldName() const override { return def_.name; }
    TFieldType DataType() const override { return def_.type; }
    int Size() const override { return def_.width; }
    bool IsNull() const override;
    std::string AsString() const override;
    std::int64_t AsInteger() const override;
    double AsFloat() const override;
    TAdsValue AsVariant() const override;
    void SetAsString(const std::string& v) override;
    void SetAsInteger(std::int64_t v) override;
    void SetAsFloat(double v) override;
    void SetAsVariant(const TAdsValue& v) override;
    void Clear() override;

    const TAdsFieldDef& def() const { return def_; }
    Slot& slot() { return slot_; }

private:
    ValueView view() const;
    FieldContext context() const;
    Slot& editSlot();

    TAdsTableImpl& table_;
    int index_;
    TAdsFieldDef def_;
    Slot slot_;
    mutable std::string memoText_;  // memo value of the current row, read on demand
};

}  // namespace adsimpl

class TAdsTableImpl {
public:
    explicit TAdsTableImpl(TAdsTable& owner) : owner_(owner) {}
    ~TAdsTableImpl();

    void open();
    void close();
    void closeQuietly() noexcept;  // for Disconnect and destructors
    bool active() const { return con_ != nullptr; }
    void reindex();
    void emptyTable();
    void first();
    void next();
    bool eof() const { return !onRow_; }
    int recordCount() const;
    void append();
    void post();
    void cancel();
    int fieldCount() const { return int(fields_.size()); }
    adsimpl::TableField& field(int i);
    adsimpl::TableField* findField(const std::string& name);

    // For the fields.
    bool appending() const { return appending_; }
    bool onRow() const { return onRow_; }
    sqlite3_stmt* cursor() const { return cursor_.get(); }
    const std::string& description() const { return fieldOwner_; }
    void readMemo(std::int64_t id, std::string& out);
    void requireActive(const std::string& what) const;

private:
    void check(const std::string& what) const { requireActive(what); }
    void stepCursor();
    void openChecked(const adsimpl::FoundTableFile& found);
    std::string columnList() const;  // the fields' quoted names, in order, comma-separated
    void prepareWrites();            // the insert statements, made by the first post of an open
    // Before a write of this open: a copy of many records must not spill its transaction to disk
    // after every 2 MB. Opens that only read keep SQLite's default.
    void useLargeCache();
    void bindRecord();
    // Below the data root nothing is written through a link: raises WriteFailed naming the
    // link when the table's files are reached through one (looked at once per open).
    void refuseWritesThroughLinks(const std::string& what);
    bool isEmpty(const std::string& table, const std::string& what) const;

    TAdsTable& owner_;
    TAdsConnectionImpl* con_ = nullptr;  // set while open
    std::string display_;                // <dir>\<table>, as messages show it
    std::string fieldOwner_;             // "tabuľky <dir>\<table>": how field messages name the table
    std::string schema_, memoSchema_;
    adsimpl::FileKey lockKey_{};
    adsimpl::TableSchema info_;
    std::vector<std::unique_ptr<adsimpl::TableField>> fields_;
    adsimpl::Stmt cursor_, insert_, memoInsert_, memoSelect_;
    bool onRow_ = false;
    bool appending_ = false;
    std::vector<std::int64_t> nextAutoInc_;  // per field; used for AutoIncrement fields only
    bool rebuiltSinceOpen_ = false;          // the indexes were rebuilt by this open: another rebuild changes nothing
    long appendedSinceOpen_ = 0;             // records posted by this open
    bool filledFromEmpty_ = false;           // the table held nothing when this open began appending
    bool largeCache_ = false;                // this open gave the file the page cache of a big write
    size_t lookupHint_ = 0;                  // fields are mostly looked up in field order, record after record
    bool linksChecked_ = false;
    std::string linkOnTheWay_;  // "" when the table's files are reached without a link
};
