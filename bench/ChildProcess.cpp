/*
 * Runs work in a forked child and brings its result lines, exit status and peak memory back to the
 * parent. The lines travel through a pipe: the child writes newline-ended text, and the parent
 * reads to the end of the pipe, splits what it got and only then waits. Memory figures come from
 * wait4 for a child that has ended and from /proc/self/status for the calling process.
 */
#include "ChildProcess.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>

namespace bench {

ChildResult runInChild(const std::function<void(const std::function<void(const std::string&)>& send)>& work) {
    ChildResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        return result;
    }
    std::fflush(nullptr);  // buffered output must not be written twice
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        const auto send = [fd = fds[1]](const std::string& line) {
            const std::string text = line + "\n";
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = write(fd, text.data() + done, text.size() - done);
                if (n <= 0) return;
                done += static_cast<std::size_t>(n);
            }
        };
        int status = 0;
        try {
            work(send);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            status = 1;
        } catch (...) {
            status = 1;
        }
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors inherited from the parent, which is
        // why stdio is flushed by hand first.
        _exit(status);
    }
    // While the parent held a write end, read would never see the end. The pipe is emptied before
    // the wait because a child blocked on a full pipe could not exit.
    close(fds[1]);
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) pending.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    for (std::size_t start = 0, end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
        result.lines.push_back(pending.substr(start, end - start));
    int status = 0;
    // A child ended by a signal keeps exitStatus -1, but its maxRssKb is still filled in.
    if (waitForChild(pid, status, result.maxRssKb) && WIFEXITED(status)) {
        result.exitedNormally = true;
        result.exitStatus = WEXITSTATUS(status);
    }
    return result;
}

bool waitForChild(int pid, int& status, long& maxRssKb) {
    rusage usage{};
    pid_t got;
    while ((got = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) {}
    if (got != pid) return false;
    maxRssKb = usage.ru_maxrss;  // kB on Linux
    return true;
}

namespace {

long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(key) + ":";
    // atol skips the blanks and stops at the unit: "VmHWM:   5120 kB" gives 5120.
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

}  // namespace

long peakResidentKb() { return statusKb("VmHWM"); }
long residentKb() { return statusKb("VmRSS"); }

std::string valueOf(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines)
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

}  // namespace bench
