#pragma once
// Appends records to one table of a connected database through the engine: open exclusively,
// append and post row by row (the engine writes an exclusively open table in one transaction),
// close. Fields are named by the caller; a name the table lacks is skipped, so one generator
// serves both data versions.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/AdsEngine.h"

namespace sample {

struct Date {
    int year, month, day;
};
struct Logical {
    bool value;
};
// A value to write: null, whole number, amount, text, date or logical value.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Date, Logical>;
using Row = std::vector<std::pair<const char*, Value>>;

class TableWriter {
public:
    TableWriter(TAdsConnection& connection, const std::string& tableName);
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    void add(const Row& row);
    int written() const { return written_; }
    void close();

private:
    TField* field(const char* name);
    TAdsTable table_;
    std::unordered_map<std::string, TField*> fields_;
    int written_ = 0;
};

// "2016-03-05" as the engine stores dates.
std::string dateText(const Date& d);

}  // namespace sample

namespace sample {
// Shorthands that pick the value's kind explicitly.
inline Value whole(long long n) { return Value(std::int64_t(n)); }
inline Value amount(double v) { return Value(v); }
inline Value text(const std::string& s) { return Value(s); }
}  // namespace sample
