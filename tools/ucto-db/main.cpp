// ucto-db: the support tool for installations of the accounting data. It builds template
// directories and sample installations and shows what table and dictionary files hold.
#include <iostream>

#include "Commands.h"
#include "TypedPaths.h"
#include "engine/AdsEngine.h"

using namespace ucto_db;

namespace {

// Passing a filter makes CLI11 return the defined subcommands; without one it returns only those
// already parsed, and main calls this before parsing too.
CLI::App* findCommand(CLI::App& app, const std::string& name) {
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
        if (sub->get_name() == name) return sub;
    return nullptr;
}

// The paths the person typed, each with its Windows form, to name them so in messages.
std::vector<dbtools::TypedPath> typedPaths(int argc, char** argv) {
    std::vector<dbtools::TypedPath> typed;
    // Starts at 2 because argument 1 is the command. An argument that cannot be converted to a
    // Windows path is dropped, so that building an error message does not itself fail.
    for (int i = 2; i < argc; ++i) {
        if (argv[i][0] == '-' || argv[i][0] == '\0') continue;
        try {
            typed.emplace_back(hostToWindows(argv[i]), argv[i]);
        } catch (const UsageError&) {}
    }
    return typed;
}

}  // namespace

// The add functions receive status by reference, and main returns its value once parsing is done.
// Failures arrive as exceptions and become exit codes in the handlers at the end.
int main(int argc, char** argv) {
    CLI::App app("Support tool for the data of the accounting program.", "ucto-db");
    int status = kExitOk;
    addBuildCommands(app, status);
    addInspectCommands(app, status);
    addSupportCommands(app, status);
    addPreviewCommand(app, status);
    addDesktopEntryCommand(app, status);
    CLI::App* help = app.add_subcommand("help", "show the help of the program or of a command");
    std::string helpOf;
    help->add_option("COMMAND", helpOf, "the command");
    app.require_subcommand(1);
    app.footer(overviewFooter());

    // Must precede the reading of argv[1] below. The help goes to the error stream here, because a
    // call without a command counts as a usage error.
    if (argc < 2) {
        std::cerr << app.help();
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (argc == 2 && (first == "--version" || first == "-V")) {
        std::cout << "ucto-db " << UCTO_PROGRAM_VERSION << "\n";
        return kExitOk;
    }
    // Checked ahead of the parser to give a message of its own; arguments beginning with a dash
    // are left to the parser.
    if (!first.empty() && first[0] != '-' && !findCommand(app, first)) {
        std::cerr << "ucto-db: unknown command \"" << first << "\"; see ucto-db --help\n";
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
        if (help->parsed()) {
            const CLI::App* of = helpOf.empty() ? nullptr : findCommand(app, helpOf);
            // "help" alone prints the program's help, while "help help" is refused like an unknown
            // command.
            if (!helpOf.empty() && (!of || of == help)) {
                std::cerr << "ucto-db help: unknown command \"" << helpOf << "\"; see ucto-db --help\n";
                return kExitUsage;
            }
            // The argument puts the program name before the command's name in the usage line.
            std::cout << (of ? of->help("ucto-db") : app.help());
        }
        return status;
    } catch (const CLI::ParseError& e) {
        // CLI11 reports a request for help as a ParseError with the success code; app.exit prints
        // the help and returns 0.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);  // --help
        // If the first argument is an option there is no command to name, so the hint shortens to
        // "ucto-db --help".
        std::cerr << "ucto-db " << first << ": " << e.what() << "\nsee ucto-db " << (first[0] == '-' ? "" : first + " ")
                  << "--help\n";
        return kExitUsage;
    } catch (const UsageError& e) {
        std::cerr << "ucto-db " << first << ": " << dbtools::withTypedPaths(e.what(), typedPaths(argc, argv))
                  << "\nsee ucto-db " << first << " --help\n";
        return kExitUsage;
    } catch (const EADSDatabaseError& e) {
        // Engine errors carry their code and give the failure status without pointing to the help,
        // since the command line itself was understood. The general std::exception handler has to
        // stay last, as the first matching one wins.
        std::cerr << "ucto-db " << first << ": " << dbtools::withTypedPaths(e.what(), typedPaths(argc, argv))
                  << " (engine code " << e.ACEErrorCode << ")\n";
        return kExitFailed;
    } catch (const std::exception& e) {
        std::cerr << "ucto-db " << first << ": " << dbtools::withTypedPaths(e.what(), typedPaths(argc, argv)) << "\n";
        return kExitFailed;
    }
}
