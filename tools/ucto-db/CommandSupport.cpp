#include <filesystem>
#include <map>

#include "Commands.h"
#include "platform/WinPath.h"

namespace ucto_db {

namespace {

const std::map<std::string, std::string>& helpTexts() {
    static const std::map<std::string, std::string> texts = {
        {"templates",
         "usage: ucto-db templates DIR\n"
         "  Builds the template directory (DEFA) of data version 1.5 in DIR: COMMON, ICO and\n"
         "  ICO/ROK with the dictionaries uccom.add, ucico.add, ucicorok.add and every table\n"
         "  template, and COMMON/akt_cis.inf. DIR must not exist or be empty.\n"},
        {"sample",
         "usage: ucto-db sample ROOT [--orgs N] [--years A-B] [--rows N] [--seed S]\n"
         "                           [--data-version 14|15]\n"
         "  Builds a sample installation with ROOT as drive C:: QUARN/MIRTEK with ucto.ini,\n"
         "  DEFA and ucto.exe (version 1.5.0.0), and the data directory UCTO with ucto-ver.inf\n"
         "  and one whole data version (UCTO-D14, or UCTO-D15 with --data-version 15).\n"
         "    --orgs N          organisations (default 3)\n"
         "    --years A-B       accounting years (default 2014-2017)\n"
         "    --rows N          general-journal rows per year (default 48); the budget\n"
         "                      journal, invoices and cash book grow with it\n"
         "    --seed S          seed of the generated values (default 1)\n"
         "    --data-version V  14 (default) or 15\n"},
        {"dump",
         "usage: ucto-db dump FILE.adt [--csv|--json]\n"
         "  Prints every record of a table, read through the dictionary beside it: CSV with a\n"
         "  header line (default), or a JSON array of objects. Texts without trailing blanks.\n"},
        {"fields",
         "usage: ucto-db fields FILE.adt\n"
         "  Prints the fields (name, type, width, decimals) and the index tags of a table and\n"
         "  the collation identity of its index file, without opening the table.\n"},
        {"info",
         "usage: ucto-db info FILE.add\n"
         "  Prints what a dictionary offers (views, links), its companion files (.ai, .am, .ins)\n"
         "  and every table beside it with the collation identity of its index file.\n"},
        {"stamp",
         "usage: ucto-db stamp FILE.adt --collation ID\n"
         "  Writes another collation identity into a table's index file, as if its indexes had\n"
         "  been built under that collation (the programs then rebuild them).\n"},
    };
    return texts;
}

}  // namespace

std::string overviewHelp() {
    return "usage: ucto-db COMMAND [ARGS]\n"
           "Support tool for the data of the accounting program. Paths are host paths.\n"
           "\n"
           "commands:\n"
           "  templates DIR                 build the template directory DEFA (version 1.5)\n"
           "  sample ROOT [options]         build a sample installation with ROOT as drive C:\n"
           "  dump FILE.adt [--csv|--json]  print the records of a table\n"
           "  fields FILE.adt               print the fields and indexes of a table\n"
           "  info FILE.add                 print views, links, companions and tables of a database\n"
           "  stamp FILE.adt --collation ID write another collation identity into an index file\n"
           + supportToolsOverview() +
           "\n"
           "ucto-db COMMAND --help shows the options of a command.\n"
           "Exit status: 0 done, 1 failed, 2 wrong command line.\n";
}

std::string commandHelp(const std::string& command) {
    auto it = helpTexts().find(command);
    return it == helpTexts().end() ? supportToolsHelp(command) : it->second;
}

bool wantsHelp(const Args& args) {
    for (const auto& a : args)
        if (a == "-h" || a == "--help") return true;
    return false;
}

std::string hostToWindows(const std::string& hostPath) {
    if (hostPath.empty()) throw UsageError("empty path");
    std::error_code ec;
    auto abs = std::filesystem::absolute(hostPath, ec).lexically_normal();
    if (ec) throw UsageError("cannot resolve the path " + hostPath);
    std::string s = abs.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    std::string win = plat::toWindows(s);
    if (win.empty()) throw UsageError("no drive of UCTO_DRIVES covers " + s);
    return win;
}

}  // namespace ucto_db
