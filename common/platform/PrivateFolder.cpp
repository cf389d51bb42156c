/*
 * Finds a folder that belongs to the effective user and grants nothing to group or others.
 * privateRuntimeFolder tries the folder named by XDG_RUNTIME_DIR, then a per-user one under the
 * temporary directory, and puts each through isPrivateFolder. An empty result means neither was
 * accepted; refusal, when given, then holds the reasons.
 */
#include "platform/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace plat {

namespace {

void tell(std::string* refusal, const std::string& why) {
    if (refusal) *refusal = why;
}

}  // namespace

bool isPrivateFolder(const std::string& path, std::string* refusal) {
    struct stat st;
    // lstat looks at the entry itself, so a link is refused instead of being judged by its target.
    if (::lstat(path.c_str(), &st) != 0) {
        tell(refusal, path + ": " + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        tell(refusal, path + " is no directory (" + (S_ISLNK(st.st_mode) ? "a link" : "a file") + ")");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        tell(refusal, path + " belongs to uid " + std::to_string(st.st_uid));
        return false;
    }
    // One group or other bit is enough to refuse: 0750 leaves 050 under the mask and is reported
    // as mode 750.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        tell(refusal, path + " is open to others (mode " + std::to_string((st.st_mode >> 6) & 7) +
                          std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + ")");
        return false;
    }
    return true;
}

std::string privateRuntimeFolder(std::string* refusal) {
    // Keeps why the first choice failed, to be joined with the second reason; stays empty when the
    // variable is unset or empty.
    std::string why;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && isPrivateFolder(runtime, &why)) return runtime;

    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
        tell(refusal, (why.empty() ? "" : why + "; ") + "no temporary directory");
        return "";
    }
    const std::string own = (temp / ("ucto-" + std::to_string(::geteuid()))).string();
    // Made by us: exactly 0700 whatever the umask. Found there: taken only as it is, never
    // changed, since another user may have put it there.
    if (::mkdir(own.c_str(), 0700) == 0) ::chmod(own.c_str(), 0700);
    std::string ownWhy;
    if (isPrivateFolder(own, &ownWhy)) return own;
    tell(refusal, (why.empty() ? "" : why + "; ") + ownWhy);
    return "";
}

}  // namespace plat
