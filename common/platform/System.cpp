/*
 * Answers small questions about the process and its surroundings: environment values, the Windows
 * version to assume, an attached tracer, and the local date and time as text. The version and the
 * year text can be set through the environment, while the date and time texts come from the local
 * clock alone.
 */
#include "platform/System.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

namespace plat {

// A variable that is set but empty yields the empty string, not defaultValue.
std::string environmentValue(const char* name, const std::string& defaultValue) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : defaultValue;
}

int windowsMajorVersion() {
    const std::string v = environmentValue("UCTO_WINVER", "");
    if (v.empty()) return 10;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // The whole text must be a number from 0 to 1000: "6" gives 6, but "6.1" stops at the dot and
    // gives 10.
    if (end == v.c_str() || *end != '\0' || n < 0 || n > 1000) return 10;
    return static_cast<int>(n);
}

bool isDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            // 10 is the length of "TracerPid:"; strtol skips the blank after it, and process id 0
            // means nobody is tracing.
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
        }
    }
    return false;
}

static std::tm localNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string currentDateText() {
    std::tm tm = localNow();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buf;
}

std::string currentTimeText() {
    std::tm tm = localNow();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string currentYearText() {
    // UCTO_CLOCK_YEAR lets tests fix the year a run sees.
    std::string fixed = environmentValue("UCTO_CLOCK_YEAR", "");
    if (!fixed.empty()) return fixed;
    std::tm tm = localNow();
    return std::to_string(tm.tm_year + 1900);
}

void sleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace plat
