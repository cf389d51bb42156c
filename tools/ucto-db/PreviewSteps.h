#pragma once
// The prediction of single plan steps for the preview (Preview.h): what one transfer, template
// copy, file copy, settings migration or year maintenance of the reinstaller will do, asked of
// the shared unit's rules and lookups over read-only connections to the old databases.
#include <set>
#include <string>
#include <vector>

#include "Preview.h"
#include "engine/AdsEngine.h"
#include "reinstaller/uPlanSteps.h"

namespace preview {

// An old database, opened read-only on first use.
struct OldDatabase {
    OldDatabase(std::string directory, std::string dictionary);
    std::string directoryWin, dictionaryWin;
    std::string error;  // why it could not be connected
    TAdsConnection* connection();

private:
    TAdsConnection con_;
    bool tried_ = false;
};

// The directories the plan reaches and the old tables its steps read ("<dir>\<table>", lower case).
struct Reached : std::set<std::string> {
    std::set<std::string> tables;
};

// One database level of the walk.
struct StepContext {
    Result* result = nullptr;
    std::size_t database = 0;             // index into result->databases
    OldDatabase* own = nullptr;           // the level's old database
    OldDatabase* organisation = nullptr;  // year levels: the old organisation database
    std::string templates;                // the level's template directory
    std::string ico;
    int year = 0;
    bool journalsTransferred = false;  // den_uct and den_roz both transferred without an error
};

// Predicts one step and answers the DesRec the run's choices read.
int predictStep(Result& result, StepContext& context, const reinstaller::TPlanStep& step, Reached& reached);

// Directories of the old version the plan does not reach (names outside the rules, case twins,
// links, years outside the range, directories without their dictionary), as findings.
void noteUnseen(Result& result, const std::string& oldVersionDirWin, const std::vector<std::string>& icos,
                const Reached& reached);
// Tables of an old database directory that no step of the plan reads.
void noteTablesNoStepReads(Result& result, const Reached& reached, const std::string& directoryWin,
                           const std::string& label);

// The .adt files below a directory (links not followed).
long long countTables(const std::string& directoryWin);

}  // namespace preview
