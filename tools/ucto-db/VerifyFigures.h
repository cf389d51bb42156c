#pragma once
// The figures of one table that a reconciliation compares: the record count, the sum of each
// chosen numeric field, and for a journal the balance per account and period. Records are read
// without opening the table exclusively (ads::readRecords).
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"

namespace dbtools {

// A numeric total and how finely it is kept: Numeric fields compare at their decimals,
// Integer fields exactly, Double fields up to rounding noise.
struct Total {
    long double value = 0;
    TFieldType type = TFieldType::ftInteger;
    int decimals = 0;
};
bool sameTotal(const Total& a, const Total& b);
std::string formatTotal(const Total& t);

// How a journal balances: amounts of `amountField` per account and period, where each entry of
// `accountFields` is one side (den_uct: Md debit, Dal credit; den_roz: Id, one side).
struct BalanceRule {
    std::string table;
    std::vector<std::string> accountFields;
    std::string periodField;
    std::string amountField;
};
// The journals this system balances, by the field names of the table catalogue.
const BalanceRule* balanceRuleFor(const std::string& table);

// A filter on raw records: gets the table's field definitions and one record's values.
using RecordFilter = std::function<bool(const std::vector<TAdsFieldDef>&, const std::vector<TAdsValue>&)>;

struct FigureRequest {
    std::vector<std::string> sumFields;    // numeric fields to total (letter case ignored)
    const BalanceRule* balance = nullptr;  // null: no balance
    RecordFilter keep;                     // null: every record counts
};

struct Figures {
    long long records = 0;
    long long leftOut = 0;              // records the filter left out
    std::map<std::string, Total> sums;  // by field name as requested
    // "<account> / <period>" -> one total per side, in the order of accountFields.
    std::map<std::string, std::vector<Total>> balances;
};

// Raises EADSDatabaseError when the table cannot be read.
Figures readFigures(const std::string& adtPathWin, const FigureRequest& request);

// The numeric fields of a definition list (Integer, ShortInteger, AutoIncrement, Double, Numeric).
bool isNumeric(TFieldType type);
// Position of a field by name without regard to letter case; -1 when missing.
int fieldIndex(const std::vector<TAdsFieldDef>& fields, const std::string& name);

}  // namespace dbtools
