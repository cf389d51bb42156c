#pragma once
// What backup and restore share: descriptors, SHA-256 over a stream, the manifest's lines and
// the check of an archive path.
#include <openssl/evp.h>

#include <map>
#include <memory>
#include <string>

#include "Archive.h"

namespace dbtools::archive {

// A descriptor closed on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd();
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// SHA-256 of bytes given piece by piece (OpenSSL).
class Sha256Stream {
public:
    Sha256Stream();
    void add(const void* data, std::size_t n);
    std::string hex();  // the digest, lower-case; ends the stream

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx_;
};

using Manifest = std::map<std::string, std::string>;  // path -> SHA-256 hex

std::string formatManifest(const Manifest& m);
// Raises ArchiveError for a line that is not "<64 hex digits>  <path>" or a path listed twice.
Manifest parseManifest(const std::string& text);

// True when every "/"-separated component of rel is a valid Windows name (so no "", ".", "..",
// and no absolute path).
bool isSafeRelativePath(const std::string& rel);

}  // namespace dbtools::archive
