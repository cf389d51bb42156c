/*
 * Compares the collation identity recorded in each table's index file with the engine's current
 * one and collects the tables that differ or cannot be read. collationReport walks the databases
 * of one version directory and fills a CollationReport. The text and JSON writers work from that
 * finished report alone and read no files, so they can be called in either order or not at all.
 */
#include "CollationReport.h"

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "VersionLayout.h"
#include "engine/AdsEngine.h"
#include "platform/FileSystem.h"

namespace dbtools {

CollationReport collationReport(const std::string& versionDirWin, Progress& progress) {
    if (!plat::directoryExists(versionDirWin))
        throw std::runtime_error("the data version directory " + versionDirWin + " does not exist");
    CollationReport report;
    report.current = ads::currentCollationIdentity();
    const auto databases = listDatabases(versionDirWin);
    report.databases = int(databases.size());

    // Gathered first so that the progress total is known before the first index file is read. The
    // pointers refer to elements of databases, which must stay unchanged while this list is in
    // use.
    std::vector<std::pair<const DatabaseRef*, std::string>> tables;
    for (const auto& db : databases)
        for (const auto& t : listTables(db.directoryWin)) tables.emplace_back(&db, t);
    report.tables = int(tables.size());

    progress.start("collation", tables.size(), "tables");
    for (const auto& [db, table] : tables) {
        const std::string adtWin = db->directoryWin + "\\" + table + ".adt";
        // A table without an index file has nothing a collation could spoil.
        if (plat::fileExists(db->directoryWin + "\\" + table + ".adi")) {
            CollationEntry e{db->label(), table, "", ""};
            // An unreadable index file becomes an entry with its error text, and the loop goes on
            // to the next table.
            try {
                e.identity = ads::readCollationIdentity(adtWin);
            } catch (const std::exception& ex) {
                e.error = ex.what();
            }
            if (!e.error.empty() || e.identity != report.current) report.differing.push_back(std::move(e));
        }
        progress.advance();
    }
    progress.finish();
    return report;
}

std::string collationReportText(const CollationReport& r) {
    std::ostringstream o;
    o << "Current collation: " << r.current << "\n";
    o << "Looked at " << r.tables << " tables in " << r.databases << " databases.\n";
    if (r.differing.empty()) {
        o << "Every index matches the current collation; a partial reindex has nothing to do.\n";
        return o.str();
    }
    // The starting widths are the lengths of "Database" and "Table", so the subtractions below
    // cannot wrap. With a longest name of 17 characters the first heading gets 17 - 8 + 2 = 11
    // blanks after it.
    size_t dbWidth = 8, tableWidth = 5;
    for (const auto& e : r.differing) {
        dbWidth = std::max(dbWidth, e.database.size());
        tableWidth = std::max(tableWidth, e.table.size());
    }
    o << r.differing.size() << " tables with indexes of another collation (a partial reindex rebuilds them):\n";
    o << std::string(2, ' ') << "Database" << std::string(dbWidth - 8 + 2, ' ') << "Table"
      << std::string(tableWidth - 5 + 2, ' ') << "Recorded collation\n";
    for (const auto& e : r.differing) {
        o << "  " << e.database << std::string(dbWidth - e.database.size() + 2, ' ') << e.table
          << std::string(tableWidth - e.table.size() + 2, ' ');
        // The error is tested first because a failed entry has an empty identity too.
        if (!e.error.empty()) o << "(index file unreadable: " << e.error << ")";
        else if (e.identity.empty()) o << "(none recorded)";
        else o << e.identity;
        o << "\n";
    }
    return o.str();
}

std::string collationReportJson(const CollationReport& r) {
    nlohmann::json j;
    j["current"] = r.current;
    j["databases"] = r.databases;
    j["tables"] = r.tables;
    j["differing"] = nlohmann::json::array();
    for (const auto& e : r.differing) {
        nlohmann::json t{{"database", e.database}, {"table", e.table}, {"identity", e.identity}};
        if (!e.error.empty()) t["error"] = e.error;
        j["differing"].push_back(std::move(t));
    }
    // With the default handler dump throws on invalid UTF-8, which a file name or an error text
    // may contain.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace dbtools
