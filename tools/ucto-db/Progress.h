#pragma once
// A progress line for the longer subcommands: counts and an estimate of the time left, redrawn in
// place on standard error. Drawn only when standard error is a terminal, so scripts and logs get
// nothing extra. Not thread-safe: one command, one thread.
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace dbtools {

class Progress {
public:
    // enabled: draw at all (normally isatty(2)); out: where to draw (normally std::cerr).
    Progress(bool enabled, std::ostream& out);
    // A progress line on standard error when it is a terminal.
    static Progress forTerminal();
    ~Progress();  // clears the line

    // Starts counting `total` units of work ("tables", "bytes") under a label.
    void start(const std::string& label, std::uint64_t total, const std::string& unit);
    void advance(std::uint64_t units = 1);
    void finish();  // clears the line

    // The line as drawn for done of total after elapsed seconds ("12/40 tables (30 %), about 3 s
    // left"); counts of the unit "bytes" as sizes ("1.5 MiB/12.0 MiB (12 %)").
    static std::string line(const std::string& label, std::uint64_t done, std::uint64_t total, const std::string& unit,
                            double elapsedSeconds);
    // A size for people: "512 B", "1.5 KiB", "12.0 MiB", "3.2 GiB".
    static std::string size(std::uint64_t bytes);

private:
    void draw(bool force);

    bool enabled_;
    std::ostream& out_;
    std::string label_, unit_;
    std::uint64_t total_ = 0, done_ = 0;
    std::chrono::steady_clock::time_point started_, lastDrawn_;
    bool drawn_ = false;
};

}  // namespace dbtools
