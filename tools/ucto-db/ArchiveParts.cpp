#include "ArchiveParts.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/WinPath.h"

namespace dbtools::archive {

Fd::~Fd() {
    if (fd >= 0) ::close(fd);
}

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
        throw ArchiveError("SHA-256 is not available");
}

void Sha256Stream::add(const void* data, std::size_t n) {
    if (n && EVP_DigestUpdate(ctx_.get(), data, n) != 1) throw ArchiveError("SHA-256 failed");
}

std::string Sha256Stream::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest, &n) != 1) throw ArchiveError("SHA-256 failed");
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

std::string formatManifest(const Manifest& m) {
    std::string out;
    for (const auto& [path, hash] : m) out += hash + "  " + path + "\n";
    return out;
}

Manifest parseManifest(const std::string& text) {
    Manifest m;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const bool hexOk = line.size() > 66 && std::all_of(line.begin(), line.begin() + 64, [](char c) {
                               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                           });
        if (!hexOk || line.compare(64, 2, "  ") != 0)
            throw ArchiveError("damaged archive: a bad line in its manifest: \"" + line.substr(0, 100) + "\"");
        if (!m.emplace(line.substr(66), line.substr(0, 64)).second)
            throw ArchiveError("damaged archive: its manifest lists " + line.substr(66) + " twice");
    }
    return m;
}

bool isSafeRelativePath(const std::string& rel) {
    if (rel.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = rel.find('/', start);
        if (!plat::isValidWindowsName(
                rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
            return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

}  // namespace dbtools::archive
