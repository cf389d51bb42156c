#pragma once
// Runs a piece of a benchmark in a forked child, so that its peak memory is its own and not
// that of the data generation or the floor. The child sends its results back as text lines.
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct ChildResult {
    bool exitedNormally = false;
    int exitStatus = -1;
    std::vector<std::string> lines;  // what the child wrote to its result channel
    long maxRssKb = -1;              // the child's peak resident set (wait4's ru_maxrss), -1 unknown
};

// Forks; the child runs work(send), where send writes one line to the parent, then ends with
// _exit (0, or 1 when work threw). The parent waits and collects the lines.
ChildResult runInChild(const std::function<void(const std::function<void(const std::string&)>& send)>& work);

// Waits for a child and answers its peak resident set in kB (wait4's ru_maxrss) through maxRssKb;
// the exit status as waitpid gives it through status. False when the wait failed.
bool waitForChild(int pid, int& status, long& maxRssKb);

// The process's peak resident set so far, in kB (VmHWM of /proc/self/status); -1 when unknown.
long peakResidentKb();

// The process's resident set now, in kB (VmRSS); -1 when unknown.
long residentKb();

// The text after "key " of the first line that starts with it, or "".
std::string valueOf(const std::vector<std::string>& lines, const std::string& key);

}  // namespace bench
