// ucto-db: the support tool for installations of the accounting data. It builds template
// directories and sample installations and shows what table and dictionary files hold.
#include <iostream>
#include <map>

#include "Catalogue.h"
#include "Commands.h"
#include "engine/AdsEngine.h"

using namespace ucto_db;

int main(int argc, char** argv) {
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << overviewHelp();
        return kExitUsage;
    }
    if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        if (args.size() >= 2 && !commandHelp(args[1]).empty()) {
            std::cout << commandHelp(args[1]);
            return kExitOk;
        }
        std::cout << overviewHelp();
        return kExitOk;
    }
    static const std::map<std::string, int (*)(const Args&)> commands = {
        {"templates", cmdTemplates}, {"sample", cmdSample}, {"dump", cmdDump},
        {"fields", cmdFields},       {"info", cmdInfo},     {"stamp", cmdStamp},
        {"verify", cmdVerify},       {"collation-report", cmdCollationReport},
        {"backup", cmdBackup},       {"restore", cmdRestore},
    };
    const std::string name = args[0];
    auto it = commands.find(name);
    if (it == commands.end()) {
        std::cerr << "ucto-db: unknown command \"" << name << "\"; see ucto-db --help\n";
        return kExitUsage;
    }
    Args rest(args.begin() + 1, args.end());
    if (wantsHelp(rest)) {
        std::cout << commandHelp(name);
        return kExitOk;
    }
    try {
        return it->second(rest);
    } catch (const UsageError& e) {
        std::cerr << "ucto-db " << name << ": " << e.what() << "\n" << commandHelp(name);
        return kExitUsage;
    } catch (const EADSDatabaseError& e) {
        std::cerr << "ucto-db " << name << ": " << e.what() << " (engine code " << e.ACEErrorCode << ")\n";
        return kExitFailed;
    } catch (const std::exception& e) {
        std::cerr << "ucto-db " << name << ": " << e.what() << "\n";
        return kExitFailed;
    }
}
