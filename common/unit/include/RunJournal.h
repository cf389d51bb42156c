#pragma once
// What an unattended run (UCTO_DIALOGS set) leaves in the system log, so that cron and systemd
// runs can be followed without their standard error: one summary line (program, installation,
// result, error count, log file) and each error line of the protocol, by syslog(3) with
// facility LOG_USER and the program's name as identifier. Main thread, after the run.
#include <string>
#include <vector>

#include "uFunkcie.h"

struct TRunJournal {
    std::string program;       // "reinstaller"
    std::string installation;  // host path of the program folder
    int exitStatus = 0;        // 0 without errors, 1 with errors, 2 no run
    int errorCount = 0;
    std::string logPath;                  // host path of the log file
    std::vector<std::string> errorLines;  // the protocol's error lines (drawn bold red), UTF-8
};

// The run as the journal tells it: the log file (relative name as the programs write it) read
// back, its error lines picked by the program's line style.
TRunJournal fGatherRun(const std::string& program, int exitStatus, int errorCount, const std::string& logFile,
                       TLineStyle (*lineStyle)(const std::string&));

// "result=errors status=1 errors=3 installation=/srv/ucto/office1/QUARN/MIRTEK log=/srv/.../reinstaller.log"
std::string fRunSummary(const TRunJournal& run);

// Writes the summary (priority: info after a run without errors, err after one with errors,
// warning when no run took place) and each error line (err) to the system log.
void pJournalRun(const TRunJournal& run);
