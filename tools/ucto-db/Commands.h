#pragma once
// The subcommands of ucto-db. Every group of commands registers its subcommands on the program's
// CLI11 command line: options and positional arguments with their help texts (CLI11 generates
// --help from them and refuses unknown options and bad numbers), and a callback that runs the
// command and stores its exit status. Usage faults found after parsing throw UsageError;
// everything else throws its own error.
#include <CLI/CLI.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace ucto_db {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the work failed (file missing, damaged, refused)
inline constexpr int kExitUsage = 2;   // wrong command line

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each sets `status` to the exit status of the command that ran.
void addBuildCommands(CLI::App& app, int& status);        // templates, sample (CommandBuild.cpp)
void addInspectCommands(CLI::App& app, int& status);      // dump, fields, info, stamp (CommandInspect.cpp)
void addSupportCommands(CLI::App& app, int& status);      // verify, collation-report, backup, restore
void addPreviewCommand(CLI::App& app, int& status);       // preview (CommandPreview.cpp)
void addDesktopEntryCommand(CLI::App& app, int& status);  // desktop-entry (CommandDesktopEntry.cpp)

// The text after the generated help of the program.
std::string overviewFooter();

// The Windows-form path the engine uses for a host path (absolute, through the drive table;
// Z: is the whole file system unless the table says otherwise). Throws UsageError when no
// drive covers it.
std::string hostToWindows(const std::string& hostPath);

}  // namespace ucto_db
