#include "platform/VersionInfo.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <optional>
#include <vector>

// The block is a tree of nodes, every one laid out as
//   WORD length (of the node with its children), WORD value length, WORD type (1 text, 0 binary),
//   key (UTF-16LE, zero-terminated), padding to 32 bits, value, padding, children.
// The root's key is "VS_VERSION_INFO" and its value the fixed file information; its children
// "StringFileInfo" (string tables per language block, each holding key/value strings) and
// "VarFileInfo" (the translation list). Alignment counts from the start of the block.

namespace plat {

namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;

// The root key, built at run time: a literal UTF-16 copy in our own binaries would be found
// by the search below.
std::string utf16le(const std::string& utf8);

std::string rootKeyPattern() { return utf16le("VS_VERSION_INFO") + std::string(2, '\0'); }

// ---- UTF-16LE <-> UTF-8 ----

std::string utf16le(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else {
            const std::size_t need = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
            if (need && i + need < utf8.size()) {
                std::uint32_t v = b0 & (0x3F >> need);
                bool ok = true;
                for (std::size_t k = 1; k <= need; ++k) {
                    const auto b = static_cast<unsigned char>(utf8[i + k]);
                    ok = ok && (b & 0xC0) == 0x80;
                    v = (v << 6) | (b & 0x3F);
                }
                if (ok) {
                    cp = v;
                    len = need + 1;
                }
            }
        }
        i += len;
        auto put = [&out](std::uint32_t u) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 | (cp >> 10));
            put(0xDC00 | (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reads a little-endian WORD; the caller checked the bounds.
std::uint16_t word(const std::string& d, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}

std::uint32_t dword(const std::string& d, std::size_t at) {
    return word(d, at) | (std::uint32_t(word(d, at + 2)) << 16);
}

// Zero-terminated UTF-16LE text from at up to end; next receives the offset after the terminator.
std::string readUtf16z(const std::string& d, std::size_t at, std::size_t end, std::size_t& next) {
    std::string out;
    while (at + 1 < end) {
        std::uint32_t u = word(d, at);
        at += 2;
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && at + 1 < end) {
            const std::uint16_t lo = word(d, at);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                at += 2;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // a lone surrogate
        appendUtf8(out, u);
    }
    next = at;
    return out;
}

// ---- reading ----

struct Node {
    std::string key;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    std::size_t value = 0;     // offset of the value
    std::size_t children = 0;  // offset of the first child
    std::size_t end = 0;       // offset after the node
};

std::size_t align4(std::size_t base, std::size_t at) { return base + ((at - base + 3) & ~std::size_t(3)); }

// The node at `at`, inside [.., limit); base is the block's start (alignment counts from it).
std::optional<Node> readNode(const std::string& d, std::size_t base, std::size_t at, std::size_t limit) {
    if (at + 6 > limit) return std::nullopt;
    const std::uint16_t length = word(d, at);
    if (length < 6 || at + length > limit) return std::nullopt;
    Node n;
    n.valueLength = word(d, at + 2);
    n.type = word(d, at + 4);
    if (n.type > 1) return std::nullopt;
    n.end = at + length;
    std::size_t next;
    n.key = readUtf16z(d, at + 6, n.end, next);
    n.value = std::min(align4(base, next), n.end);
    // Text values count WORDs, binary values bytes.
    const std::size_t valueBytes = n.type == 1 ? std::size_t(n.valueLength) * 2 : n.valueLength;
    n.children = std::min(align4(base, n.value + valueBytes), n.end);
    return n;
}

std::vector<Node> childrenOf(const std::string& d, std::size_t base, const Node& parent) {
    std::vector<Node> out;
    std::size_t at = parent.children;
    while (at < parent.end) {
        const auto child = readNode(d, base, at, parent.end);
        if (!child) break;
        out.push_back(*child);
        at = align4(base, child->end);
    }
    return out;
}

// A string's value: the text up to its terminator (some writers count its length in bytes,
// some in characters, so the length field is not trusted).
std::string stringValue(const std::string& d, const Node& s) {
    std::size_t next;
    return readUtf16z(d, s.value, s.end, next);
}

// The root at base when it is a well-formed block: its key, a fixed part that is either absent
// or carries its signature.
std::optional<Node> readRoot(const std::string& d, std::size_t base) {
    const auto root = readNode(d, base, base, d.size());
    if (!root || root->key != "VS_VERSION_INFO") return std::nullopt;
    if (root->valueLength != 0) {
        if (root->valueLength != kFixedInfoSize || root->value + kFixedInfoSize > root->end) return std::nullopt;
        if (dword(d, root->value) != kFixedInfoSignature) return std::nullopt;
    }
    return root;
}

// ---- building ----

std::string padded4(std::string s) {
    s.resize((s.size() + 3) & ~std::size_t(3), '\0');
    return s;
}

std::string putWord(std::uint16_t w) { return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }
std::string putDword(std::uint32_t v) { return putWord(v & 0xFFFF) + putWord(v >> 16); }

// A node with its value and its children (each child already complete).
std::string makeNode(const std::string& key, std::uint16_t type, const std::string& value, std::uint16_t valueLength,
                     const std::vector<std::string>& children) {
    std::string body = putWord(0) + putWord(valueLength) + putWord(type) + utf16le(key) + putWord(0);
    if (!value.empty() || !children.empty()) body = padded4(body) + value;
    for (const auto& c : children) body = padded4(body) + c;
    body.replace(0, 2, putWord(static_cast<std::uint16_t>(body.size())));
    return body;
}

// "1.5.0.0" -> the two DWORDs of the fixed part; missing parts count 0.
void versionNumbers(const std::string& text, std::uint32_t& ms, std::uint32_t& ls) {
    std::uint32_t parts[4] = {0, 0, 0, 0};
    std::size_t k = 0;
    for (char c : text) {
        if (c == '.') {
            if (++k == 4) break;
        } else if (c >= '0' && c <= '9') {
            parts[k] = (parts[k] * 10 + static_cast<std::uint32_t>(c - '0')) & 0xFFFF;
        } else {
            break;
        }
    }
    ms = (parts[0] << 16) | parts[1];
    ls = (parts[2] << 16) | parts[3];
}

std::uint16_t hexWord(const std::string& s) {
    std::uint16_t v = 0;
    for (char c : s) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : 0;
        v = static_cast<std::uint16_t>(v * 16 + d);
    }
    return v;
}

}  // namespace

namespace {

enum class BlockAt { None, OtherLanguages, Found };

// The block whose root begins at base: none, one without the language block, or one with it
// (values then holds its strings).
BlockAt readBlockAt(const std::string& d, std::size_t base, const std::string& langBlock,
                    std::map<std::string, std::string>& values) {
    const auto root = readRoot(d, base);
    if (!root) return BlockAt::None;
    for (const Node& info : childrenOf(d, base, *root)) {
        if (info.key != "StringFileInfo") continue;
        for (const Node& table : childrenOf(d, base, info)) {
            if (!equalsNoCase(table.key, langBlock)) continue;
            for (const Node& s : childrenOf(d, base, table)) values.emplace(s.key, stringValue(d, s));
            return BlockAt::Found;
        }
    }
    return BlockAt::OtherLanguages;
}

// A root's key lies 6 bytes after its start, and a block is at most 65535 bytes long.
constexpr std::size_t kKeyOffset = 6;
constexpr std::size_t kLargestBlock = 0xFFFF;

}  // namespace

VersionReadResult readVersionStrings(const std::string& winPath, const std::string& langBlock,
                                     std::map<std::string, std::string>& values) {
    values.clear();
    // A program file can be tens of megabytes (debugging information): it is searched piece
    // by piece rather than read whole. Every block begins in exactly one piece's own part (the
    // bytes before the overlap the next piece repeats) and lies whole in that piece.
    const std::string pattern = rootKeyPattern();
    const std::size_t overlap = kLargestBlock + pattern.size();
    bool anyBlock = false, found = false;
    const bool read =
        scanFileBytes(winPath, kMaxProgramFileSize, overlap, [&](std::uint64_t, const std::string& piece, bool last) {
            const std::size_t ownEnd = last ? piece.size() : piece.size() - overlap;
            for (std::size_t hit = piece.find(pattern); hit != std::string::npos; hit = piece.find(pattern, hit + 1)) {
                if (hit < kKeyOffset) continue;  // begins in the piece before
                const std::size_t base = hit - kKeyOffset;
                if (base >= ownEnd) break;  // the next piece holds it whole
                const BlockAt block = readBlockAt(piece, base, langBlock, values);
                anyBlock = anyBlock || block != BlockAt::None;
                if (block == BlockAt::Found) {
                    found = true;
                    return false;
                }
            }
            return true;
        });
    if (!read) {
        values.clear();
        return VersionReadResult::Unreadable;
    }
    return found || anyBlock ? VersionReadResult::Found : VersionReadResult::NoBlock;
}

VersionReadResult readVersionStringsFromBytes(const std::string& d, const std::string& langBlock,
                                              std::map<std::string, std::string>& values) {
    values.clear();
    const std::string pattern = rootKeyPattern();
    bool anyBlock = false;
    for (std::size_t hit = d.find(pattern); hit != std::string::npos; hit = d.find(pattern, hit + 1)) {
        if (hit < kKeyOffset) continue;
        const BlockAt block = readBlockAt(d, hit - kKeyOffset, langBlock, values);
        if (block == BlockAt::Found) return VersionReadResult::Found;
        anyBlock = anyBlock || block != BlockAt::None;
    }
    return anyBlock ? VersionReadResult::Found : VersionReadResult::NoBlock;
}

std::string buildVersionBlock(const std::string& langBlock, const std::map<std::string, std::string>& values) {
    std::vector<std::string> strings;
    for (const auto& [key, value] : values) {
        const std::string text = utf16le(value) + putWord(0);
        strings.push_back(makeNode(key, 1, text, static_cast<std::uint16_t>(text.size() / 2), {}));
    }
    const std::string table = makeNode(langBlock, 1, "", 0, strings);
    const std::string stringInfo = makeNode("StringFileInfo", 1, "", 0, {table});
    const std::string translation = putWord(hexWord(langBlock.substr(0, 4))) + putWord(hexWord(langBlock.substr(4, 4)));
    const std::string var = makeNode("Translation", 0, translation, 4, {});
    const std::string varInfo = makeNode("VarFileInfo", 1, "", 0, {var});

    std::uint32_t ms = 0, ls = 0;
    if (const auto it = values.find("FileVersion"); it != values.end()) versionNumbers(it->second, ms, ls);
    std::string fixed = putDword(kFixedInfoSignature) + putDword(0x00010000)         // structure version 1.0
                        + putDword(ms) + putDword(ls) + putDword(ms) + putDword(ls)  // file, product
                        + putDword(0x3F) + putDword(0)                               // flags mask, flags
                        + putDword(0x00040004) + putDword(1) + putDword(0)           // Windows NT, application
                        + putDword(0) + putDword(0);                                 // date
    return padded4(makeNode("VS_VERSION_INFO", 0, fixed, kFixedInfoSize, {stringInfo, varInfo}));
}

}  // namespace plat
