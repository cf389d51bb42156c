#pragma once
// What our maintenance programs settle before they create their application object: the
// options a person types first on Linux (help, version), the display, and the installation a
// program serves (UCTO_INSTALLATION).
//  - "-h", "--help", "/?" print the usage, "-V", "--version" the version, and the program ends
//    with status 0 without a run; any other argument beginning with "-" is a usage error (one
//    line on standard error, status 2). Every other argument keeps its meaning (auto-start).
//  - Without a display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM) a program whose
//    dialogs are answered unattended (UCTO_DIALOGS) runs on Qt's offscreen platform; any other
//    ends with one line on standard error and status 2 instead of Qt's abort.
//  - UCTO_INSTALLATION, when set, must name an existing folder <drive>/QUARN/MIRTEK.
// Main thread, before the application object exists.
#include <iosfwd>
#include <optional>

namespace gui {

struct TProgramUsage {
    const char* command;    // the program's name on the command line, "reinstaller"
    const char* summary;    // what the program does, one line
    const char* arguments;  // the usage's lines of arguments (auto-start mode)
};

// The exit status when the program ends here; nullopt to go on with the program.
std::optional<int> startProgram(int argc, char* const argv[], const TProgramUsage& usage, std::ostream& out,
                                std::ostream& err);

// Keeps the messages Qt's offscreen platform prints about what it cannot do (raise a window,
// a runtime folder of its own) off standard error; every other message goes on as before.
void quietOffscreenMessages();

}  // namespace gui
