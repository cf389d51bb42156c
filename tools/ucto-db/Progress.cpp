/*
 * Draws a progress line in place: start resets the counters and draws, advance adds to them and
 * redraws, and finish wipes the line. They share drawn_, which is true only while a line stands on
 * the screen. line and size build their text from their arguments alone, so they work without an
 * object or a terminal. start has to come before advance, since it sets the total and the clock.
 */
#include "Progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace dbtools {

namespace {

// Rounds to whole seconds before choosing the form, so 59.6 becomes "1 min 0 s" and never "60 s".
// From an hour on the seconds are dropped: 3661 gives "1 h 1 min".
std::string duration(double seconds) {
    const long s = std::lround(seconds);
    std::ostringstream o;
    if (s >= 3600) o << s / 3600 << " h " << (s % 3600) / 60 << " min";
    else if (s >= 60) o << s / 60 << " min " << s % 60 << " s";
    else o << s << " s";
    return o.str();
}

}  // namespace

Progress::Progress(bool enabled, std::ostream& out) : enabled_(enabled), out_(out) {}

Progress Progress::forTerminal() { return Progress(isatty(STDERR_FILENO) == 1, std::cerr); }

Progress::~Progress() { finish(); }

void Progress::start(const std::string& label, std::uint64_t total, const std::string& unit) {
    label_ = label;
    unit_ = unit;
    total_ = total;
    done_ = 0;
    started_ = std::chrono::steady_clock::now();
    draw(true);
}

void Progress::advance(std::uint64_t units) {
    done_ += units;
    // The step that reaches the total is drawn even within the 200 ms pause, so the last state
    // shown is the full count.
    draw(done_ >= total_);
}

void Progress::finish() {
    // Runs again from the destructor; drawn_ keeps a second call from wiping text that others have
    // printed since.
    if (!enabled_ || !drawn_) return;
    out_ << "\r\033[K" << std::flush;
    drawn_ = false;
}

std::string Progress::line(const std::string& label, std::uint64_t done, std::uint64_t total, const std::string& unit,
                           double elapsedSeconds) {
    std::ostringstream o;
    if (unit == "bytes") o << label << ": " << size(done) << "/" << size(total);
    else o << label << ": " << done << "/" << total << " " << unit;
    // A total of 0 gets no percentage, which avoids a division by zero; work beyond the total
    // still shows 100.
    if (total > 0) o << " (" << (done >= total ? 100 : done * 100 / total) << " %)";
    // An estimate needs some work done and some time passed, or it only shows noise.
    if (done > 0 && done < total && elapsedSeconds >= 1.0) {
        // Assumes the pace so far holds: 12 of 40 after 10 s gives 10 * 28 / 12, about 23 s.
        const double left = elapsedSeconds * double(total - done) / double(done);
        o << ", about " << duration(left) << " left";
    }
    return o.str();
}

std::string Progress::size(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = double(bytes) / 1024.0;
    int u = 0;
    // The bound on u keeps the index inside the six units; 1536 bytes leave the loop at once as
    // "1.5 KiB".
    while (value >= 1024.0 && u < 5) {
        value /= 1024.0;
        ++u;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[u]);
    return text;
}

void Progress::draw(bool force) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Redrawing more often than a few times a second costs time and shows nothing new.
    if (!force && drawn_ && now - lastDrawn_ < std::chrono::milliseconds(200)) return;
    lastDrawn_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    out_ << "\r\033[K" << line(label_, done_, total_, unit_, elapsed) << std::flush;
    drawn_ = true;
}

}  // namespace dbtools
