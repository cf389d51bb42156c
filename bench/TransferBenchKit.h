/*
 * Makes a directory and dictionary on the scratch drive with the default user, and connects to a
 * dictionary by its drive path; makeDatabase has to run before connect.
 */
#pragma once
// Shared by the transfer benchmarks: databases on the scratch drive and their connections.
#include <chrono>
#include <filesystem>
#include <string>

#include "BenchRegistry.h"
#include "engine/AdsEngine.h"

namespace transfer_bench {

inline void makeDatabase(const bench::ScratchDir& drive, const std::string& rel, const std::string& file) {
    std::filesystem::create_directories(drive.host() / rel);
    ads::createDictionary(drive.win(rel + "/" + file), {}, TAdsSettings::DefaultUsername(),
                          TAdsSettings::DefaultPassword());
}

inline void connect(TAdsConnection& con, const std::string& dictionaryWin) {
    con.ConnectPath = dictionaryWin;
    con.Connect();
}

// steady_clock is not moved by changes of the system time, so the difference cannot be negative.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace transfer_bench
