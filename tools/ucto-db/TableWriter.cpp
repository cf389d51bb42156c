/*
 * Writes rows into one table: the constructor opens it, add() turns each row into one appended and
 * posted record, and close() or the destructor ends the work. Field pointers are looked up by name
 * once and kept for the following rows.
 */
#include "TableWriter.h"

#include <cstdio>

namespace sample {

std::string dateText(const Date& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

TableWriter::TableWriter(TAdsConnection& connection, const std::string& tableName) {
    table_.AdsConnection = &connection;
    table_.TableName = tableName;
    table_.Open();
}

TableWriter::~TableWriter() {
    try {
        table_.Close();
    } catch (...) {
        // A destructor must not throw; close() reports failures to callers that ask.
    }
}

void TableWriter::close() { table_.Close(); }

TField* TableWriter::field(const char* name) {
    auto it = fields_.find(name);
    if (it != fields_.end()) return it->second;
    TField* f = table_.FindField(name);
    // A null result is kept too, so a name the table lacks is searched for once and skipped from
    // then on.
    fields_.emplace(name, f);
    return f;
}

void TableWriter::add(const Row& row) {
    table_.Append();
    try {
        for (const auto& [name, value] : row) {
            TField* f = field(name);
            if (!f) continue;
            if (std::holds_alternative<std::monostate>(value)) continue;  // stays null
            if (auto i = std::get_if<std::int64_t>(&value)) f->SetAsInteger(*i);
            else if (auto d = std::get_if<double>(&value)) f->SetAsFloat(*d);
            else if (auto s = std::get_if<std::string>(&value)) f->SetAsString(*s);
            else if (auto dt = std::get_if<Date>(&value)) f->SetAsVariant(TAdsValue(dateText(*dt)));
            else if (auto l = std::get_if<Logical>(&value)) f->SetAsVariant(TAdsValue(std::int64_t(l->value ? 1 : 0)));
        }
        table_.Post();
    } catch (...) {
        // Drops the half-filled record before the error goes on; written_ therefore counts posted
        // rows only.
        table_.Cancel();
        throw;
    }
    ++written_;
}

}  // namespace sample
