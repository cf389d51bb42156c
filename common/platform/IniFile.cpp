/*
 * Reads and edits INI text as a list of lines, so comments, blank lines and unknown lines survive
 * a change. Lookups scan that list afresh on each call: first the section's range, then the key
 * inside it, names compared without regard to case. The document works in UTF-8 and memory only;
 * the file class converts from and to code page 1250 at the disk boundary. Each of its reads loads
 * the whole file, and each write loads, changes and saves it. Loading for a read tolerates an
 * unreadable file, while loading for a change throws instead.
 */
#include "platform/IniFile.h"

#include "platform/Blanks.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

#include <sys/stat.h>

namespace plat {

namespace {

// The second comparison is reached only when the first fails, so names match if either way of
// ignoring case finds them equal.
bool sameName(const std::string& a, const std::string& b) {
    return equalsNoCase(a, b) || foldCaseForNames(a) == foldCaseForNames(b);
}

// A section header "[name]" (blanks around allowed); the name, or nullopt for other lines.
std::optional<std::string> sectionName(const std::string& line) {
    const std::string t = trimSpacesAndTabs(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    // Text after the bracket is ignored, and a missing bracket takes the rest of the line: "[ a ]
    // x" gives "a", and "[abc" gives "abc".
    const auto close = t.find(']');
    return trimSpacesAndTabs(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

bool isComment(const std::string& trimmedLine) { return !trimmedLine.empty() && trimmedLine[0] == ';'; }

// A key line "key=value": key and value without surrounding blanks. nullopt for other lines.
struct KeyLine {
    std::string key;
    std::string value;
};
std::optional<KeyLine> keyLine(const std::string& line) {
    const std::string t = trimSpacesAndTabs(line);
    if (t.empty() || t[0] == '[' || isComment(t)) return std::nullopt;
    // The first equals sign splits the line, so "a = b=c" gives key "a" and value "b=c". A line
    // such as "=x" has no key and is passed over.
    const auto eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    KeyLine kl{trimSpacesAndTabs(t.substr(0, eq)), trimSpacesAndTabs(t.substr(eq + 1))};
    if (kl.key.empty()) return std::nullopt;
    return kl;
}

// A line break inside a name or value would start a line of its own (a forged key or section).
std::string oneLine(std::string s) {
    for (char& c : s) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return s;
}

// Lines [begin, end) of the first section with that name; begin is the header's index.
struct SectionRange {
    std::size_t header;
    std::size_t end;
};
std::optional<SectionRange> findSection(const std::vector<std::string>& lines, const std::string& section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only the first section of a name is ever found; keys under a later header of the same
        // name are not seen by reads or writes.
        const auto name = sectionName(lines[i]);
        if (!name || !sameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end])) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> findKey(const std::vector<std::string>& lines, const SectionRange& r,
                                   const std::string& key) {
    // The result is an index into the whole list, not into the section, so callers can use it on
    // the lines directly. Of duplicate keys the first wins.
    for (std::size_t i = r.header + 1; i < r.end; ++i) {
        const auto kl = keyLine(lines[i]);
        if (kl && sameName(kl->key, key)) return i;
    }
    return std::nullopt;
}

const char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- IniDocument ----

IniDocument::IniDocument(const std::vector<std::string>& lines) : lines_(lines) {}

IniDocument IniDocument::fromText(const std::string& utf8Text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < utf8Text.size(); ++i) {
        if (utf8Text[i] != '\r' && utf8Text[i] != '\n') continue;
        lines.push_back(utf8Text.substr(start, i - start));
        // CR LF counts as one break, while a lone CR or LF also ends a line. "a\r\n\r\nb" gives
        // "a", an empty line and "b".
        if (utf8Text[i] == '\r' && i + 1 < utf8Text.size() && utf8Text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < utf8Text.size()) lines.push_back(utf8Text.substr(start));  // no final line break
    return IniDocument(lines);
}

std::string IniDocument::readString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
    const auto r = findSection(lines_, section);
    if (!r) return defaultValue;
    const auto i = findKey(lines_, *r, key);
    // The parsed line needs no check, because findKey returns only lines that keyLine accepted.
    return i ? keyLine(lines_[*i])->value : defaultValue;
}

bool IniDocument::hasKey(const std::string& section, const std::string& key) const {
    const auto r = findSection(lines_, section);
    return r && findKey(lines_, *r, key);
}

bool IniDocument::hasSection(const std::string& section) const { return findSection(lines_, section).has_value(); }

void IniDocument::writeString(const std::string& section, const std::string& key, const std::string& value) {
    // Breaks become blanks before trimming, so one at the end of the key goes too. The key must be
    // trimmed to match what keyLine returns; blanks around the value are written but dropped when
    // read back.
    const std::string k = trimSpacesAndTabs(oneLine(key));
    const std::string v = oneLine(value);
    const auto r = findSection(lines_, section);
    if (!r) {
        lines_.push_back("[" + oneLine(section) + "]");
        lines_.push_back(k + "=" + v);
        return;
    }
    // The line is rebuilt without blanks around the equals sign: "Key = old" becomes "Key=new".
    if (const auto i = findKey(lines_, *r, k)) {
        // The key keeps its spelling in the file; only the value changes.
        lines_[*i] = keyLine(lines_[*i])->key + "=" + v;
        return;
    }
    // After the section's last non-blank line, so that blank lines between sections stay.
    std::size_t at = r->end;
    while (at > r->header + 1 && trimSpacesAndTabs(lines_[at - 1]).empty()) --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), k + "=" + v);
}

void IniDocument::deleteKey(const std::string& section, const std::string& key) {
    const auto r = findSection(lines_, section);
    if (!r) return;
    // Removes one line only; a later duplicate of the key in the same section becomes the one that
    // is read.
    if (const auto i = findKey(lines_, *r, key)) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*i));
}

std::vector<std::string> IniDocument::readSectionKeys(const std::string& section) const {
    std::vector<std::string> keys;
    const auto r = findSection(lines_, section);
    if (!r) return keys;
    for (std::size_t i = r->header + 1; i < r->end; ++i) {
        const auto kl = keyLine(lines_[i]);
        if (!kl) continue;
        bool seen = false;
        // Duplicates keep the spelling and place of their first appearance, which is also the one
        // whose value readString returns.
        for (const auto& k : keys) seen = seen || sameName(k, kl->key);
        if (!seen) keys.push_back(kl->key);
    }
    return keys;
}

std::vector<std::string> IniDocument::readSectionValues(const std::string& section) const {
    std::vector<std::string> out;
    for (const auto& k : readSectionKeys(section)) out.push_back(k + "=" + readString(section, k, ""));
    return out;
}

std::optional<std::string> IniDocument::readBinary(const std::string& section, const std::string& key) const {
    // Tells a missing key from an empty value: the first gives nullopt, the second an empty byte
    // string.
    if (!hasKey(section, key)) return std::nullopt;
    const std::string hex = readString(section, key, "");
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = hexValue(hex[i]);
        const int lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    // A last digit without a partner must be valid but adds no byte: "4A4" gives the single byte
    // 0x4A, and "4AG" gives nullopt.
    if (hex.size() % 2 == 1 && hexValue(hex.back()) < 0) return std::nullopt;
    return bytes;
}

void IniDocument::writeBinary(const std::string& section, const std::string& key, const std::string& bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // A plain char may be negative, and shifting it would then index outside the digit table.
        // Byte 0xE1 gives "E1".
        const auto b = static_cast<unsigned char>(c);
        hex += kHexDigits[b >> 4];
        hex += kHexDigits[b & 15];
    }
    writeString(section, key, hex);
}

std::string IniDocument::text() const {
    std::string out;
    for (const auto& l : lines_) {
        out += l;
        // Every line gets CR LF, so saving also unifies other line breaks and adds a missing final
        // one.
        out += "\r\n";
    }
    return out;
}

// ---- IniFile ----

namespace {

// Reads the file for a change. A missing file is an empty document; a file that exists but
// cannot be read must not be replaced by a document made from nothing.
IniDocument loadForWrite(const std::string& path) {
    std::string bytes;
    if (plat::readFileBytes(path, bytes)) return IniDocument::fromText(cp1250ToUtf8(bytes));
    const auto host = toHost(path);
    struct stat st;
    // lstat looks at the name itself, so a link whose target is gone counts as existing and leads
    // to the exception, as does a path that toHost cannot map.
    if (host && ::lstat(host->c_str(), &st) != 0) return IniDocument();
    throw IniWriteError("Súbor " + path + " nie je možné čítať ani zapísať.");
}

}  // namespace

IniFile::IniFile(std::string winPath) : path_(std::move(winPath)) {}

IniDocument IniFile::load() const {
    std::string bytes;
    // A missing or unreadable file reads as empty, so callers get their defaults and no exception.
    if (!readFileBytes(path_, bytes)) return IniDocument();
    return IniDocument::fromText(cp1250ToUtf8(bytes));
}

// Together with save this lets a caller make several changes with one read and one write of the
// file.
IniDocument IniFile::loadForChange() const { return loadForWrite(path_); }

void IniFile::save(const IniDocument& doc) {
    if (!writeFileBytes(path_, utf8ToCp1250(doc.text()))) {
        throw IniWriteError("Do súboru " + path_ + " nie je možné zapisovať.");
    }
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    return load().readString(section, key, defaultValue);
}

bool IniFile::hasKey(const std::string& section, const std::string& key) const { return load().hasKey(section, key); }

std::optional<std::string> IniFile::readBinary(const std::string& section, const std::string& key) const {
    return load().readBinary(section, key);
}

std::vector<std::string> IniFile::readSectionValues(const std::string& section) const {
    return load().readSectionValues(section);
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    // Throws before anything is written when the existing file cannot be read, so its other keys
    // are not lost.
    IniDocument doc = loadForWrite(path_);
    doc.writeString(section, key, value);
    save(doc);
}

void IniFile::writeBinary(const std::string& section, const std::string& key, const std::string& bytes) {
    IniDocument doc = loadForWrite(path_);
    doc.writeBinary(section, key, bytes);
    save(doc);
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
    IniDocument doc = loadForWrite(path_);
    if (!doc.hasKey(section, key)) return;  // nothing to change: the file is left as it is
    doc.deleteKey(section, key);
    save(doc);
}

}  // namespace plat
