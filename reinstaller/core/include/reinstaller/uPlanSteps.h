#pragma once
// The steps of the migration plan as decisions without side effects: which table or file each
// database level gets, in which order, and which of a year's tables are transferred and which
// come empty from their templates. The run (uPlan.cpp) carries the steps out; ucto-db's preview
// predicts them. Both walk these same functions, so the two cannot drift apart.
// Any thread; touches nothing.
#include <functional>
#include <string>

namespace reinstaller {

inline constexpr int cFirstYear = 2013;  // the first accounting year a run visits

// The last migrated year for the clock's year text: that year + 1, at least 2017 (2016 + 1 when
// the text is no number).
int fLastYear(const std::string& currentYearText);

enum class TPlanStepKind {
    Transfer,      // pReinDataExtra: the old table's records, converted
    Template,      // pCopyDefaAdt: an empty table from the template
    OldFile,       // pReinDataCopy: a file of the old organisation, copied unchanged
    TemplateFile,  // pCopyDefaTxt: a file from the templates
    Settings,      // pReinData_UcIcoIni / pReinData_UcIcoRokIni
    Maintenance    // pUdrzbaRok
};

// Where the old records of a step lie: the old database of the level, or (for the cost centres
// of a year) the old organisation database.
enum class TPlanSource { OwnDatabase, OldOrganisation };

struct TPlanStep {
    TPlanStepKind Kind;
    std::string SubO;  // old table or file; for a template step the old table it stands in for
    std::string SubN;  // new table or file
    std::string Ext;   // a table's companion letters ("i", "m") or a file's extension
    TPlanSource Source = TPlanSource::OwnDatabase;
    // A template step chosen because the transfer before it brought no records: the old
    // table's records, if it has any, are left behind.
    bool InsteadOfTransfer = false;
};

// Carries out (or predicts) one step and answers DesRec: the records in the new table after a
// transfer, 0 for every other kind of step.
using TPlanStepRunner = std::function<int(const TPlanStep&)>;

void pCommonPlan(const TPlanStepRunner& Run);
void pOrganisationPlan(const TPlanStepRunner& Run);
void pYearPlan(int Year, const TPlanStepRunner& Run);

}  // namespace reinstaller
