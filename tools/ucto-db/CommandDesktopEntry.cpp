// ucto-db desktop-entry: menu entries that start the programs for one installation.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "DesktopEntry.h"
#include "platform/WinPath.h"

namespace ucto_db {

namespace {
namespace fs = std::filesystem;

// Both paths are kept as typed. An empty dir selects the user's own applications folder.
struct DesktopEntryArgs {
    std::string installation, dir;
};

// Compares the last path component without regard to ASCII letter case. Only the component is
// converted to upper case, so name must be given in capitals: "mirtek" matches "MIRTEK". The
// length test keeps name[i] within bounds.
bool isNamed(const fs::path& p, const char* name) {
    const std::string s = p.filename().string();
    if (s.size() != std::char_traits<char>::length(name)) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != name[i]) return false;
    return true;
}

// Where a user's own menu entries go.
fs::path userApplications() {
    // Only an absolute path counts. A relative or empty XDG_DATA_HOME is passed over and HOME
    // decides.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return fs::path(data) / "applications";
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') throw UsageError("neither XDG_DATA_HOME nor HOME names a folder; give --dir");
    return fs::path(home) / ".local" / "share" / "applications";
}

// A new file beside the old one, renamed into its place: a link at the name is replaced, never
// written through.
void writeEntry(const fs::path& file, const std::string& text) {
    // Kept in the target's own folder, because rename cannot move a file across file systems. An
    // entry "a.desktop" is first written as ".a.desktop.new".
    const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".new");
    // Clears what an interrupted run may have left; otherwise O_EXCL would make the open below
    // fail. Nothing to remove is no error here.
    fs::remove(temp);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + temp.string());
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // A short write counts as a failure. close stands first in the condition so that the
    // descriptor is released even when the write failed, and its own error is noticed as well.
    if (::close(fd) != 0 || !written) {
        fs::remove(temp);
        throw std::runtime_error("cannot write " + temp.string());
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp);
        throw std::runtime_error("cannot write " + file.string() + ": " + ec.message());
    }
}

// Checks the installation folder and both programs before it creates a folder or file, so a
// refused call leaves nothing behind.
void runDesktopEntry(const DesktopEntryArgs& a) {
    std::error_code ec;
    // Normalised as text only: "." and ".." are resolved, links are not followed.
    const fs::path installation = fs::absolute(a.installation, ec).lexically_normal().native();
    fs::path folder = installation;
    // A trailing slash leaves an empty last component: "/c/QUARN/MIRTEK/" has no file name, and
    // its parent path is "/c/QUARN/MIRTEK", which isNamed can test.
    if (!folder.has_filename()) folder = folder.parent_path();
    // ec still holds the result of fs::absolute here and must be tested before is_directory
    // overwrites it.
    if (ec || !fs::is_directory(folder, ec) || !isNamed(folder, "MIRTEK") || !isNamed(folder.parent_path(), "QUARN"))
        throw UsageError("INSTALLATION must be an installation's program folder <drive>/QUARN/MIRTEK: " +
                         a.installation);
    const fs::path programs = plat::executableHostPath().parent_path();
    for (const char* program : {"reinstaller", "reindexer"})
        if (!fs::exists(programs / program, ec))
            throw std::runtime_error(std::string("no ") + program + " beside ucto-db in " + programs.string());
    const fs::path dir = a.dir.empty() ? userApplications() : fs::absolute(a.dir, ec);
    fs::create_directories(dir, ec);
    // This test decides, not ec from the line above. It also catches a plain file standing at that
    // path.
    if (!fs::is_directory(dir, ec)) throw std::runtime_error("cannot create " + dir.string());
    for (const auto& entry : dbtools::desktopEntries(folder, programs)) {
        // Each name is printed once its file is in place, so after a failure the output lists
        // exactly the entries that were written.
        writeEntry(dir / entry.fileName, entry.text);
        std::cout << (dir / entry.fileName).string() << "\n";
    }
}

}  // namespace

void addDesktopEntryCommand(CLI::App& app, int& status) {
    auto a = std::make_shared<DesktopEntryArgs>();
    CLI::App* cmd = app.add_subcommand("desktop-entry", "write menu entries of the programs for one installation");
    cmd->footer(
        "Writes a desktop entry for the reinstaller and one for the reindexer that start the\n"
        "programs lying beside ucto-db for the installation in INSTALLATION (its program folder\n"
        "<drive>/QUARN/MIRTEK, given to them as UCTO_INSTALLATION). The entries carry the name\n"
        "of the folder above QUARN; their file names a hash of the whole path, so that the\n"
        "entries of several installations stand side by side. They go into DIR, by default\n"
        "$XDG_DATA_HOME/applications (~/.local/share/applications); an entry written before for\n"
        "the same installation is replaced. Prints the files written.");
    cmd->add_option("INSTALLATION", a->installation, "the installation's program folder")->required();
    cmd->add_option("--dir", a->dir, "where to write the entries");
    cmd->callback([a, &status] {
        runDesktopEntry(*a);
        status = kExitOk;
    });
}

}  // namespace ucto_db
