/*
 * Runs SQL on an open connection for the tests and hands the answer back as plain values, either
 * all rows as texts or the one number of a COUNT, closing the query before it returns.
 */
#include "SampleFixture.h"

namespace sampletest {

std::vector<TextRow> queryRows(TAdsConnection& con, const std::vector<std::string>& sql,
                               const std::vector<std::pair<std::string, std::string>>& textParams,
                               const std::vector<std::pair<std::string, long long>>& intParams) {
    TAdsQuery q(con);
    q.SQL = sql;
    // Parameters exist only once the SQL is set, and they need their values before Open runs the
    // statement.
    for (const auto& [name, value] : textParams) q.ParamByName(name).SetAsString(value);
    for (const auto& [name, value] : intParams) q.ParamByName(name).SetAsInteger(value);
    q.Open();
    std::vector<TextRow> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        TextRow row;
        for (int i = 0; i < q.FieldCount(); ++i) {
            // Null and empty text become the same "", so callers cannot tell them apart.
            std::string s = q.Fields(i).IsNull() ? "" : q.Fields(i).AsString();
            while (!s.empty() && s.back() == ' ') s.pop_back();
            row.push_back(s);
        }
        rows.push_back(row);
    }
    q.Close();
    return rows;
}

long long count(TAdsConnection& con, const std::string& sql) {
    TAdsQuery q(con);
    q.SQL = {sql};
    q.Open();
    const long long n = q.Fields(0).AsInteger();
    q.Close();
    return n;
}

}  // namespace sampletest
