#pragma once
// The subcommands of ucto-db. Each takes its arguments (after the command name) and returns the
// exit status; usage faults throw UsageError, everything else throws its own error.
#include <stdexcept>
#include <string>
#include <vector>

namespace ucto_db {

using Args = std::vector<std::string>;

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // the work failed (file missing, damaged, refused)
inline constexpr int kExitUsage = 2;  // wrong command line

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int cmdTemplates(const Args& args);
int cmdSample(const Args& args);
int cmdDump(const Args& args);
int cmdFields(const Args& args);
int cmdInfo(const Args& args);
int cmdStamp(const Args& args);
// Support commands (CommandSupportTools.cpp).
int cmdVerify(const Args& args);
int cmdCollationReport(const Args& args);
int cmdBackup(const Args& args);
int cmdRestore(const Args& args);
std::string supportToolsOverview();                       // their lines of the overview
std::string supportToolsHelp(const std::string& command); // "" when not one of them

// Help texts: the overview, and one per command ("" when there is no such command).
std::string overviewHelp();
std::string commandHelp(const std::string& command);

// True when the arguments ask for help (-h, --help).
bool wantsHelp(const Args& args);

// The Windows-form path the engine uses for a host path (absolute, through the drive table;
// Z: is the whole file system unless the table says otherwise). Throws UsageError when no
// drive covers it.
std::string hostToWindows(const std::string& hostPath);

}  // namespace ucto_db
