/*
 * Gathers the outcome of a finished run into one record and reports it to the system log. The
 * record is filled from the caller's arguments and from the log file read back from disk, so the
 * log must be saved before fGatherRun is called. The summary and the syslog calls then work from
 * the record alone.
 */
#include "RunJournal.h"

#include <syslog.h>

#include <filesystem>

#include "platform/WinPath.h"

namespace {

const char* resultWord(int exitStatus) {
    switch (exitStatus) {
    case 0: return "success";
    case 1: return "errors";
    default: return "no-run";
    }
}

// Blanks that fill the protocol's columns say nothing in a journal line.
std::string squeezed(const std::string& line) {
    // Testing for an empty out drops leading blanks as well: "  Table   x " becomes "Table x".
    std::string out;
    for (char c : line) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

TRunJournal fGatherRun(const std::string& program, int exitStatus, int errorCount, const std::string& logFile,
                       TLineStyle (*lineStyle)(const std::string&)) {
    TRunJournal run;
    run.program = program;
    run.installation = plat::programFolderHostPath().string();
    run.exitStatus = exitStatus;
    run.errorCount = errorCount;
    std::error_code ec;
    // With ec a failure does not throw; the path is then empty.
    run.logPath = std::filesystem::absolute(logFile, ec).string();
    std::vector<std::string> lines;
    // A run that did not take place leaves the log of the run before: not this run's errors.
    if (exitStatus != 2 && fLoadLog(logFile, lines)) {
        // The style is judged on the line as loaded, before its column blanks are squeezed.
        for (const std::string& line : lines)
            if (lineStyle(line) == TLineStyle::BoldRed) run.errorLines.push_back(squeezed(line));
    }
    return run;
}

std::string fRunSummary(const TRunJournal& run) {
    return std::string("result=") + resultWord(run.exitStatus) + " status=" + std::to_string(run.exitStatus) +
           " errors=" + std::to_string(run.errorCount) + " installation=" + run.installation + " log=" + run.logPath;
}

void pJournalRun(const TRunJournal& run) {
    openlog(run.program.c_str(), LOG_PID, LOG_USER);
    const int priority = run.exitStatus == 0 ? LOG_INFO : run.exitStatus == 1 ? LOG_ERR : LOG_WARNING;
    // The text goes through "%s" so that a percent sign in a path is not read as a format.
    syslog(priority, "%s", fRunSummary(run).c_str());
    for (const std::string& line : run.errorLines) syslog(LOG_ERR, "error: %s", line.c_str());
    closelog();
}
