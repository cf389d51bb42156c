/*
 * Decides from the command line and the environment whether a program may run at all. startProgram
 * gives an exit status when the program is to end at once and an empty optional when it may go on.
 * Help and version are answered first, then options, the installation folder and the display are
 * checked, each refusal with status 2. It may set QT_QPA_PLATFORM, which Qt reads when the
 * application object is made, so the call belongs before that.
 */
#include "gui/ProgramStart.h"

#include <syslog.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "platform/Dialogs.h"
#include "platform/WinPath.h"

namespace gui {
namespace {

// A variable set to an empty string counts as not set.
bool isSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

void printUsage(const TProgramUsage& usage, std::ostream& out) {
    out << "Usage: " << usage.command << " [ARGUMENT]\n"
        << usage.summary << "\n\n"
        << usage.arguments << "  -h, --help     show this help and end\n"
        << "  -V, --version  show the version and end\n\n"
        << "Exit status: 0 after a run without errors, 1 after a run with errors,\n"
        << "2 when no run took place.\n"
        << "Environment: UCTO_INSTALLATION (the installation's program folder <drive>/QUARN/MIRTEK),\n"
        << "UCTO_DIALOGS (unattended answers), UCTO_DRIVES, UCTO_WINVER; see man " << usage.command << ".\n";
}

// The named folder, as the drive table maps it (plat::ownProgramFolder), must be
// <drive>:\QUARN\MIRTEK: the programs build every path of the installation from that drive.
bool isInstallationFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!folder.is_absolute() || !std::filesystem::is_directory(folder, ec)) return false;
    // The parameter is only tested as an absolute, existing directory; the name is compared on
    // what ownProgramFolder returns. With c:\quarn\mirtek, upper case and the cut of the first two
    // characters leave \QUARN\MIRTEK, which matches.
    std::string win = plat::ownProgramFolder();
    if (win.size() < 2 || win[1] != ':') return false;
    std::transform(win.begin(), win.end(), win.begin(), [](unsigned char c) { return std::toupper(c); });
    return win.substr(2) == "\\QUARN\\MIRTEK";
}

}  // namespace

std::optional<int> startProgram(int argc, char* const argv[], const TProgramUsage& usage, std::ostream& out,
                                std::ostream& err) {
    // A pass of its own over the arguments, so that help or version wins over an unknown option
    // before it: -x --help prints the help and gives 0.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "/?") {
            printUsage(usage, out);
            return 0;
        }
        if (arg == "-V" || arg == "--version") {
            out << usage.command << " " << UCTO_PROGRAM_VERSION << "\n";
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            err << usage.command << ": unknown option " << argv[i] << "; see " << usage.command << " --help\n";
            return 2;
        }
    }

    if (const char* named = std::getenv("UCTO_INSTALLATION"); named && *named && !isInstallationFolder(named)) {
        err << usage.command << ": UCTO_INSTALLATION names no folder <drive>/QUARN/MIRTEK: " << named << "\n";
        return 2;
    }

    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        if (!plat::unattendedDialogs()) {
            err << usage.command
                << ": no display (neither DISPLAY nor WAYLAND_DISPLAY is set); set UCTO_DIALOGS to run unattended"
                   " without one\n";
            return 2;
        }
        // Overwriting matters for a variable that is set but empty: isSet lets it through to here,
        // and without the 1 it would stay empty.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (std::strcmp(std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "", "offscreen") == 0)
        quietOffscreenMessages();
    // An unattended run is followed in the system log (its summary: RunJournal.h).
    if (plat::unattendedDialogs()) {
        // openlog keeps the pointer and copies nothing, so usage.command must stay alive as long
        // as the program logs.
        openlog(usage.command, LOG_PID, LOG_USER);
        plat::journalUnattendedDialogs(true);
    }
    return std::nullopt;
}

namespace {

QtMessageHandler previousHandler = nullptr;

// What the offscreen platform says of itself on every run, and means no fault of ours.
bool isOffscreenNotice(const QString& message) {
    return message.startsWith(QLatin1String("This plugin does not support")) ||
           message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && isOffscreenNotice(message)) return;
    if (previousHandler) previousHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

void quietOffscreenMessages() {
    // Installed once however often this is called: a second install would return filterMessage
    // itself as the previous handler, and it would then call itself without end.
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(filterMessage);
        return true;
    }();
    (void)installed;
}

}  // namespace gui
