/*
 * Keeps the single table of fuzz targets, built on the first call, from which findTarget picks one
 * by its exact name, with null for an unknown name.
 */
#include "FuzzTargets.h"

namespace fuzz {

const std::vector<Target>& allTargets() {
    static const std::vector<Target> targets = {
        {"version_resource", versionResource, versionResourceSeeds},
        {"ini_reader", iniReader, iniReaderSeeds},
        {"sql_dialect", sqlDialect, sqlDialectSeeds},
        {"log_loader", logLoader, logLoaderSeeds},
        {"table_file", tableFile, tableFileSeeds},
        {"table_journal", tableJournal, tableJournalSeeds},
    };
    return targets;
}

const Target* findTarget(const std::string& name) {
    // The returned address stays valid because the vector is static and const.
    for (const auto& t : allTargets())
        if (name == t.name) return &t;
    return nullptr;
}

}  // namespace fuzz
