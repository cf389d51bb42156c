#pragma once
// A small year database for the journal maintenance: the dictionary with the view wDen_UR over
// both journals, and the tables den_uct and den_roz holding the given rows.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/AdsEngine.h"

namespace udrzba {

// One journal entry. Poz tells the rows apart; an unset Rok is stored as a null.
struct Row {
    std::optional<std::string> Rok;
    std::string Den;
    std::string Dok;
    int Dok2 = 0;
    int Poz = 0;
};

struct YearDbOptions {
    bool withView = true;
    // Key fields of a unique index on den_roz (none when empty), to make a repair fail.
    std::vector<std::string> rozUniqueKey;
};

// Creates C:\ROK\ucicorok.add with den_uct and den_roz holding the rows.
void createYearDb(const std::vector<Row>& uct, const std::vector<Row>& roz, const YearDbOptions& options = {});
// The same from the table catalogue of data version 1.5: its year dictionary (with the view
// wDen_UR as the templates define it) and its den_uct and den_roz; Poz goes into the field Por.
void createCatalogueYearDb(const std::vector<Row>& uct, const std::vector<Row>& roz);
std::string yearDbPath();                         // the dictionary's Windows path
std::string tablePath(const std::string& table);  // a table file's Windows path

// The rows of a journal in record order, Rok and the text keys without trailing blanks.
std::vector<Row> readJournal(TAdsConnection& con, const std::string& table, const std::string& idField = "Poz");

bool operator==(const Row& a, const Row& b);
std::string toString(const Row& r);
inline void PrintTo(const Row& r, std::ostream* os) { *os << toString(r); }

}  // namespace udrzba
