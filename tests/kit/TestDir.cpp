/*
 * Gives a test its own folder as drive C: and as working directory, and undoes both at the end.
 * The variable and the working directory belong to the whole process, so nested objects must be
 * destroyed in reverse order of creation.
 */
#include "kit/TestDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testkit {

TestDir::TestDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ucto-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    // Both old values are saved before either is changed. hadDrives_ tells an unset variable from
    // an empty one, so that the destructor can restore exactly that.
    oldCwd_ = std::filesystem::current_path();
    if (const char* d = std::getenv("UCTO_DRIVES")) {
        hadDrives_ = true;
        oldDrives_ = d;
    }
    setenv("UCTO_DRIVES", ("C=" + root_.string()).c_str(), 1);
    std::filesystem::current_path(root_);
}

TestDir::~TestDir() {
    std::error_code ec;
    std::filesystem::current_path(oldCwd_, ec);
    if (hadDrives_) setenv("UCTO_DRIVES", oldDrives_.c_str(), 1);
    else unsetenv("UCTO_DRIVES");
    // Make everything writable again so that read-only fixtures can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Changing a link's permissions would affect its target, perhaps outside the directory.
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
}

std::string TestDir::win(const std::string& rel) const {
    // "DEFA/ICO" gives "C:\DEFA\ICO"; an empty rel gives the bare "C:\".
    std::string out = "C:\\";
    for (char c : rel) out += (c == '/') ? '\\' : c;
    return out;
}

void TestDir::writeFile(const std::string& rel, const std::string& bytes) const {
    auto p = host(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

std::string TestDir::readFile(const std::string& rel) const {
    std::ifstream f(host(rel), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace testkit
