/*
 * Builds a throwaway installation below the temporary directory, launches the real programs in it
 * and reads back what they leave: logs, the data path and a digest of a tree. Launches of
 * installed programs take their variables from programEnvironment and go through startProcess; run
 * is start followed by wait, while startAtOnce adds a pipe that holds the children back. The only
 * state is root_, set once by the constructor, and the other paths are derived from it. A
 * StartedProcess does not keep the installation alive, so it should be gone before the tree is
 * removed.
 */
#include "kit/E2eKit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/CodePage.h"

extern char** environ;

namespace e2e {
namespace fs = std::filesystem;

namespace {

// FNV-1a, enough to tell two trees apart.
std::uint64_t fnv(const std::string& bytes, std::uint64_t h) {
    // The bytes are taken as unsigned char so that values above 127 are not sign-extended into the
    // upper bits of h. The caller passes the running value, so one hash can continue over several
    // strings; the product wraps modulo 2^64.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

}  // namespace

SampleInstallation::SampleInstallation(const std::vector<std::string>& sampleArgs) {
    std::string tmpl = (fs::temp_directory_path() / "ucto-e2e-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the string must be writable
    // and root_ is taken from it only afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    std::vector<std::string> argv{UCTO_DB_EXE, "sample", root_.string()};
    argv.insert(argv.end(), sampleArgs.begin(), sampleArgs.end());
    RunResult r = runProcess(argv, root_, {});
    if (r.exitStatus != 0) throw std::runtime_error("ucto-db sample failed: " + r.stderrText);
    // Copied only after the sample has been built: copy_file creates no folders, so the
    // installation folder must exist by now.
    fs::copy_file(REINSTALLER_EXE, installation() / "reinstaller", fs::copy_options::overwrite_existing);
    fs::copy_file(REINDEXER_EXE, installation() / "reindexer", fs::copy_options::overwrite_existing);
}

SampleInstallation::~SampleInstallation() {
    std::error_code ec;
    // Owner rights are added to a folder before the iterator steps into it, so read-only folders
    // can be entered and emptied. Links are passed over because changing their permissions would
    // reach the target, which may lie outside the tree.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The mere presence of the variable keeps the tree, even with an empty value; the rights have
    // been widened by then in either case.
    if (!std::getenv("UCTO_E2E_KEEP")) fs::remove_all(root_, ec);
}

fs::path SampleInstallation::dataDirectory() const {
    std::istringstream ini(readAll(installation() / "ucto.ini"));
    std::string line;
    while (std::getline(ini, line)) {
        // getline splits at LF only, so the CR of a CR LF ending is still on the line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Matches only at the very start of a line and in this exact case; the first match wins,
        // whatever section it stands in.
        if (line.rfind("PathDat=", 0) == 0) {
            std::string value = line.substr(8);
            // "C:\UCTO" -> <root>/UCTO
            if (value.size() >= 2 && value[1] == ':') value = value.substr(2);
            // For example "C:\UCTO\DAT\" has become "\UCTO\DAT\", turns into "/UCTO/DAT/" here and
            // ends as "UCTO/DAT". The leading slash has to go, because root_ / "/UCTO" would
            // discard root_ and give an absolute path.
            std::replace(value.begin(), value.end(), '\\', '/');
            while (!value.empty() && value.front() == '/') value.erase(0, 1);
            while (!value.empty() && value.back() == '/') value.pop_back();
            return root_ / value;
        }
    }
    throw std::runtime_error("ucto.ini has no PathDat");
}

std::vector<std::string> SampleInstallation::programEnvironment(const std::string& dialogAnswers,
                                                                const std::vector<std::string>& extraEnv) const {
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen",
                                 "UCTO_DIALOGS=" + (dialogAnswers.empty() ? std::string("OK") : dialogAnswers)};
    // The programs map their drive from their own place, not from a test's drive table.
    env.push_back("-UCTO_DRIVES");
    // Single-instance locks and sockets are per user: give every installation its own runtime
    // directory so that tests running at the same time do not see each other.
    const fs::path runtime = root_ / "run";
    fs::create_directories(runtime);
    // Exactly 0700, the owner-only access expected of an XDG runtime directory. Programs of the
    // same installation share this folder, so they still see each other's locks.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    // Appended last because the child applies the entries in order: a test's own XDG_RUNTIME_DIR
    // or "-NAME" overrides what is set above.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return env;
}

RunResult SampleInstallation::run(const std::string& program, const std::string& dialogAnswers,
                                  const std::vector<std::string>& extraEnv) const {
    // The temporary process object lives until wait has returned, and its destructor then deletes
    // the captured output; the result already holds its own copy of the text.
    return start(program, dialogAnswers, extraEnv)->wait();
}

std::unique_ptr<StartedProcess> SampleInstallation::start(const std::string& program, const std::string& dialogAnswers,
                                                          const std::vector<std::string>& extraEnv, const fs::path& cwd,
                                                          const std::string& argument) const {
    return startProcess({(installation() / program).string(), argument}, cwd.empty() ? installation() : cwd,
                        programEnvironment(dialogAnswers, extraEnv));
}

std::vector<std::unique_ptr<StartedProcess>> SampleInstallation::startAtOnce(
    const std::vector<Launch>& launches) const {
    int gate[2];
    // The gate is never written to; it opens through end of file. O_CLOEXEC keeps its ends from
    // leaking into the programs executed.
    if (pipe2(gate, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::unique_ptr<StartedProcess>> started;
    try {
        for (const Launch& l : launches) {
            started.push_back(startProcess({(installation() / l.program).string(), "auto"}, installation(),
                                           programEnvironment(l.dialogAnswers, l.extraEnv), gate));
        }
    } catch (...) {
        // Closing the gate lets the waiting children go on, but unwinding then destroys `started`,
        // which kills and reaps those not yet reaped.
        close(gate[0]);
        close(gate[1]);
        throw;
    }
    close(gate[0]);
    close(gate[1]);  // the last write end: every child reads its end of file now
    return started;
}

RunResult SampleInstallation::killWhenLogHas(StartedProcess& process, const std::string& program,
                                             const std::string& marker, int count, std::string* logAtKill) const {
    const fs::path log = installation() / (program + ".log");
    // The log is searched as raw bytes, so the UTF-8 marker has to be brought into the log's code
    // page first.
    const std::string wanted = plat::utf8ToCp1250(marker);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunTimeLimitSeconds);
    while (process.running() && std::chrono::steady_clock::now() < deadline) {
        const std::string raw = readAll(log);
        int seen = 0;
        // Counts occurrences, not lines: a marker standing twice in one line counts as two.
        for (std::size_t at = raw.find(wanted); at != std::string::npos; at = raw.find(wanted, at + 1)) ++seen;
        if (seen >= count) {
            // Stop it first (and wait until it has stopped, so that no save is under way): the
            // log read above may be older than the kill by a few lines.
            ::kill(process.pid(), SIGSTOP);
            int stopped = 0;
            waitpid(process.pid(), &stopped, WUNTRACED);
            if (logAtKill) *logAtKill = readAll(log);
            return process.kill();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // An emptied log tells the caller that the marker was not seen often enough, be it that the
    // program ended first or that the time ran out. In the latter case the program is killed here,
    // and timedOut stays false because kill() reports it so.
    if (logAtKill) logAtKill->clear();
    return process.running() ? process.kill() : process.wait();
}

std::string SampleInstallation::rawLog(const std::string& program) const {
    return readAll(installation() / (program + ".log"));
}

std::vector<std::string> SampleInstallation::logLines(const std::string& program) const {
    std::string text = plat::cp1250ToUtf8(rawLog(program));
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // "a\r\nb" gives "a" and "b": a last line without its line end is kept, while a final CR LF
    // adds no empty line. A lone LF does not split and stays inside its line.
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

namespace {

// One line per entry below dir (and dir itself): relative name, type, permission bits, and the
// link's target or the file's bytes. Never follows a link, never opens a special file.
void describeTree(const fs::path& dir, const fs::path& rel, std::vector<std::string>& out) {
    struct stat st;
    const fs::path at = rel.empty() ? dir : dir / rel;
    // lstat describes a link itself, so a dangling link is still recorded as a link and not as
    // missing.
    if (::lstat(at.c_str(), &st) != 0) {
        out.push_back(rel.string() + "|missing");
        return;
    }
    std::ostringstream line;
    // A file "a" with mode 0644 gives "a|644|file:<hash>"; the mask also keeps the setuid, setgid
    // and sticky bits. The starting folder has an empty name, so its line begins with "|".
    line << rel.string() << "|" << std::oct << (st.st_mode & 07777) << std::dec << "|";
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        line << "link>" << fs::read_symlink(at, ec).string();
    } else if (S_ISREG(st.st_mode)) {
        line << "file:" << std::hex << fnv(readAll(at), 1469598103934665603ULL);
    } else if (S_ISDIR(st.st_mode)) {
        line << "dir";
    } else {
        line << "special:" << (st.st_mode & S_IFMT);
    }
    out.push_back(line.str());
    if (!S_ISDIR(st.st_mode)) return;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(at, ec)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; without sorting, two equal trees could give different
    // digests.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) describeTree(dir, rel / n, out);
}

}  // namespace

std::string treeDigest(const fs::path& dir) {
    std::vector<std::string> lines;
    describeTree(dir, {}, lines);
    std::uint64_t h = 1469598103934665603ULL;
    // The hash runs on from line to line, with the newline marking where one ends. The number
    // before the colon counts the entries including dir itself, so an empty folder and a missing
    // one both begin with "1:".
    for (const std::string& l : lines) h = fnv(l + "\n", h);
    std::ostringstream out;
    out << lines.size() << ":" << std::hex << h;
    return out.str();
}

}  // namespace e2e
