#pragma once
// What backup and restore share: descriptors, SHA-256 over a stream, the manifest's lines and
// the checks of an archive path.
#include <openssl/evp.h>

#include <cstdint>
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

// One member of the archive as its manifest describes it.
struct ManifestItem {
    bool directory = false;
    std::string sha256;  // files only
    std::uint64_t size = 0;
};

using Manifest = std::map<std::string, ManifestItem>;  // path -> item

// The manifest's text: for a file "<SHA-256 hex>  <path>" and "# size <bytes>  <path>", for a
// directory "# directory  <path>". sha256sum -c skips the lines starting with "#".
std::string formatManifest(const Manifest& m);
// Raises ArchiveError for a line of another form, a path listed twice, or a file without its
// checksum or its size.
Manifest parseManifest(const std::string& text);

// True when every "/"-separated component of rel is a valid Windows name (so no "", ".", "..",
// and no absolute path).
bool isSafeRelativePath(const std::string& rel);

// True for the names SQLite gives the files it keeps beside a database: rollback journals
// ("-journal"), write-ahead logs ("-wal"), their shared memory ("-shm") and super-journals
// ("-mj" followed by 6 hex digits, "9" and 2 hex digits). Such a file belongs to a moment of a
// running program, so a backup never holds one and a restore never writes one: rolled back
// into a table, a stray journal changes it, and a super-journal names a file to delete.
bool isSqliteCompanionName(const std::string& name);

// The first component of rel that isSqliteCompanionName, or "" when there is none.
std::string sqliteCompanionComponent(const std::string& rel);

}  // namespace dbtools::archive
