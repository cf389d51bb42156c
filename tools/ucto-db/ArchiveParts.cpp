/*
 * Holds the pieces that deal with an archive's manifest and names: a running SHA-256, the
 * manifest's text form, and checks on relative paths. A backup feeds each file through a
 * Sha256Stream, stores the digest and size under the file's path and turns the collected Manifest
 * into text with formatManifest; parseManifest turns such text back and refuses what is
 * inconsistent. The path functions split at "/" and judge every component by itself. Apart from
 * the digest context and the descriptor in Fd, nothing here keeps state between calls.
 */
#include "ArchiveParts.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <string_view>

#include "platform/WinPath.h"

namespace dbtools::archive {

Fd::~Fd() {
    if (fd >= 0) ::close(fd);
}

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1)
        throw ArchiveError("SHA-256 is not available");
}

// An empty piece is skipped. Pieces are hashed as one run, so how the data is divided does not
// alter the digest.
void Sha256Stream::add(const void* data, std::size_t n) {
    if (n && EVP_DigestUpdate(ctx_.get(), data, n) != 1) throw ArchiveError("SHA-256 failed");
}

// Finishes the digest, so call it once, after the last add. Each byte becomes two lower-case
// digits, high half first: 0xa7 gives "a7". The 32 bytes of SHA-256 thus make the 64 characters
// parseManifest expects.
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

// The prefixes written here repeat kDirectoryLine and kSizeLine below and must change together
// with them, or parseManifest will refuse the result.
std::string formatManifest(const Manifest& m) {
    std::string out;
    for (const auto& [path, item] : m) {
        if (item.directory) out += "# directory  " + path + "\n";
        else out += item.sha256 + "  " + path + "\n# size " + std::to_string(item.size) + "  " + path + "\n";
    }
    return out;
}

namespace {

constexpr std::string_view kDirectoryLine = "# directory  ";
constexpr std::string_view kSizeLine = "# size ";

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Quotes at most 100 characters, so a damaged manifest cannot flood the message. Being noreturn,
// it lets the parser go on without an else branch.
[[noreturn]] void badLine(const std::string& line) {
    throw ArchiveError("damaged archive: a bad line in its manifest: \"" + line.substr(0, 100) + "\"");
}

}  // namespace

Manifest parseManifest(const std::string& text) {
    // What the lines so far said about one path. A file's checksum and size arrive on separate
    // lines in either order, and the flags tell a value that was given from one still at its
    // default.
    struct Seen {
        ManifestItem item;
        bool hash = false, size = false;
    };
    std::map<std::string, Seen> seen;
    bool anySize = false;
    auto twice = [](const std::string& path) {
        throw ArchiveError("damaged archive: its manifest lists " + path + " twice");
    };
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(kDirectoryLine)) {
            const std::string path = line.substr(kDirectoryLine.size());
            if (path.empty()) badLine(line);
            Seen s;
            s.item.directory = true;
            if (!seen.emplace(path, s).second) twice(path);
        } else if (line.starts_with(kSizeLine)) {
            // The first double space ends the number, so the path itself may contain more of them.
            // In "# size 5  a/b" the number is at 7, the gap at 8 and the path at 10. The digits
            // must reach right up to the gap, so "5x" is refused.
            const std::size_t gap = line.find("  ", kSizeLine.size());
            std::uint64_t size = 0;
            const char* first = line.data() + kSizeLine.size();
            const char* last = gap == std::string::npos ? nullptr : line.data() + gap;
            if (!last || last == first || gap + 2 == line.size() || std::from_chars(first, last, size).ptr != last)
                badLine(line);
            Seen& s = seen[line.substr(gap + 2)];
            if (s.size || s.item.directory) twice(line.substr(gap + 2));
            s.size = anySize = true;
            s.item.size = size;
        } else {
            // More than 66 characters means 64 digits, two spaces and at least one character of
            // path. Only lower-case digits pass, as hex() writes them. Other comment lines and
            // empty lines end up here as well and are refused.
            const bool hexOk = line.size() > 66 && std::all_of(line.begin(), line.begin() + 64, [](char c) {
                                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                               });
            if (!hexOk || line.compare(64, 2, "  ") != 0) badLine(line);
            Seen& s = seen[line.substr(66)];
            if (s.hash || s.item.directory) twice(line.substr(66));
            s.hash = true;
            s.item.sha256 = line.substr(0, 64);
        }
    }
    if (!anySize && !seen.empty())
        throw ArchiveError(
            "its manifest gives no sizes (a backup of an older ucto-db?); unpack it with tar --zstd -xf and "
            "check it with sha256sum -c " +
            std::string(kManifestName));
    Manifest m;
    for (auto& [path, s] : seen) {
        // A path known only from its size line has an entry too, so both halves are checked before
        // the item is moved into the result.
        if (!s.item.directory && !s.hash)
            throw ArchiveError("damaged archive: its manifest gives no checksum for " + path);
        if (!s.item.directory && !s.size) throw ArchiveError("damaged archive: its manifest gives no size for " + path);
        m.emplace(path, std::move(s.item));
    }
    return m;
}

bool isSqliteCompanionName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const std::string_view tail : {"-journal", "-wal", "-shm"})
        if (lower.ends_with(tail)) return true;
    // "-mj" + 6 hex digits + "9" + 2 hex digits, as SQLite names a super-journal.
    if (lower.size() < 12) return false;
    // The last twelve characters, 3 + 6 + 1 + 2, so the fixed "9" stands at index 9.
    // "x.add-mj0A1B2C9D3" matches: after lower-casing, "0a1b2c" fills 3 to 8 and "d3" follows the
    // 9.
    const std::string_view end = std::string_view(lower).substr(lower.size() - 12);
    return end.starts_with("-mj") && end[9] == '9' && std::all_of(end.begin() + 3, end.begin() + 9, isHexDigit) &&
           std::all_of(end.begin() + 10, end.end(), isHexDigit);
}

// Returns the first component that matches, directories included: "a/x.add-wal/b" gives
// "x.add-wal". An empty result clearly means none, because an empty name does not match.
std::string sqliteCompanionComponent(const std::string& rel) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = rel.find('/', start);
        const std::string name = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (isSqliteCompanionName(name)) return name;
        if (slash == std::string::npos) return "";
        start = slash + 1;
    }
}

// Every component must pass the name check, the last one too. "a//b" or a leading slash produces
// an empty component, which is put to the same check; an empty path is refused outright.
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
