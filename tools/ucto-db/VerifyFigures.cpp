/*
 * Reduces one table to figures that two versions can be compared by, in one pass over its records.
 * readFigures first turns the requested field names into positions, then each record runs through
 * the filter, the count, the sums and, for a journal, the balances. Each total starts from
 * emptyTotal, which copies type and decimals from the field definition. sameTotal and formatTotal
 * rely on these two later to choose tolerance and print format.
 */
#include "VerifyFigures.h"

#include <cmath>
#include <cstdio>

#include <algorithm>
#include <cctype>

namespace dbtools {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

long double numberOf(const TAdsValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return (long double)*i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return 0;  // null adds nothing
}

// Gives a value the same key whatever its numeric type: integer 311 and double 311.0 both become
// "311". Null gives "", which readFigures takes as no account on that side.
std::string keyText(const TAdsValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    return "";
}

Total emptyTotal(const TAdsFieldDef& f) {
    Total t;
    t.type = f.type;
    t.decimals = f.type == TFieldType::ftBCD ? f.decimals : 0;
    return t;
}

}  // namespace

bool isNumeric(TFieldType type) {
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftAutoInc:
    case TFieldType::ftFloat:
    case TFieldType::ftBCD: return true;
    default: return false;
    }
}

int fieldIndex(const std::vector<TAdsFieldDef>& fields, const std::string& name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (sameName(fields[i].name, name)) return int(i);
    return -1;
}

// With a Double on either side the tolerance is relative, with a floor of 1 for small totals:
// around 2,000,000 a gap up to 0.002 passes.
bool sameTotal(const Total& a, const Total& b) {
    if (a.type == TFieldType::ftFloat || b.type == TFieldType::ftFloat) {
        const long double scale = std::max({1.0L, std::fabs(a.value), std::fabs(b.value)});
        return std::fabs(a.value - b.value) <= scale * 1e-9L;
    }
    // The finer of the two scales decides: 10.5 at one decimal and 10.50 at two both become 1050
    // and match.
    const int decimals = std::max(a.decimals, b.decimals);
    const long double factor = std::pow(10.0L, decimals);
    return std::llround(a.value * factor) == std::llround(b.value * factor);
}

std::string formatTotal(const Total& t) {
    char buf[96];
    if (t.type == TFieldType::ftFloat) std::snprintf(buf, sizeof buf, "%.10Lg", t.value);
    else std::snprintf(buf, sizeof buf, "%.*Lf", t.decimals, t.value);
    return buf;
}

// The pointer leads into a static array, so it stays valid for the whole run and FigureRequest can
// hold it without owning it.
const BalanceRule* balanceRuleFor(const std::string& table) {
    static const BalanceRule rules[] = {
        {"den_uct", {"Md", "Dal"}, "Obd", "Sum"},
        {"den_roz", {"Id"}, "Obd", "Sum"},
    };
    for (const auto& r : rules)
        if (sameName(r.table, table)) return &r;
    return nullptr;
}

Figures readFigures(const std::string& adtPathWin, const FigureRequest& request) {
    const auto fields = ads::readFieldDefs(adtPathWin);
    Figures out;
    std::vector<std::pair<int, std::string>> sumAt;
    std::vector<Total> sums;
    for (const auto& name : request.sumFields) {
        const int i = fieldIndex(fields, name);
        // A requested name that is missing or not numeric is skipped, so it has no entry in the
        // sums, not a zero.
        if (i < 0 || !isNumeric(fields[size_t(i)].type)) continue;
        sumAt.emplace_back(i, name);
        sums.push_back(emptyTotal(fields[size_t(i)]));
    }
    std::vector<int> sideAt;
    // amountAt doubles as the switch for balancing: at -1 the records are still counted and
    // summed, but balances stays empty.
    int periodAt = -1, amountAt = -1;
    if (request.balance) {
        for (const auto& side : request.balance->accountFields) sideAt.push_back(fieldIndex(fields, side));
        periodAt = fieldIndex(fields, request.balance->periodField);
        amountAt = fieldIndex(fields, request.balance->amountField);
        // Without every field the catalogue names, the table cannot be balanced this way.
        for (int i : sideAt)
            if (i < 0) amountAt = -1;
        if (periodAt < 0) amountAt = -1;
    }
    const Total amountZero = amountAt >= 0 ? emptyTotal(fields[size_t(amountAt)]) : Total{};

    ads::readRecords(adtPathWin, [&](const std::vector<TAdsValue>& values) {
        // The filter comes before the count, so a record left out touches neither sums nor
        // balances.
        if (request.keep && !request.keep(fields, values)) {
            ++out.leftOut;
            return;
        }
        ++out.records;
        for (size_t k = 0; k < sumAt.size(); ++k) sums[k].value += numberOf(values[size_t(sumAt[k].first)]);
        if (amountAt < 0) return;
        const long double amount = numberOf(values[size_t(amountAt)]);
        const std::string period = keyText(values[size_t(periodAt)]);
        // A record with Md 311, Dal 602, Obd 1 and Sum 100 adds 100 to side 0 of "311 / 1" and to
        // side 1 of "602 / 1".
        for (size_t side = 0; side < sideAt.size(); ++side) {
            const std::string account = keyText(values[size_t(sideAt[side])]);
            if (account.empty()) continue;  // no account on this side
            auto& totals = out.balances[account + " / " + period];
            // A new key starts with a zero for every side, so indexing by side is valid and an
            // unused side reads as zero.
            if (totals.empty()) totals.assign(sideAt.size(), amountZero);
            totals[side].value += amount;
        }
    });
    for (size_t k = 0; k < sumAt.size(); ++k) out.sums[sumAt[k].second] = sums[k];
    return out;
}

}  // namespace dbtools
