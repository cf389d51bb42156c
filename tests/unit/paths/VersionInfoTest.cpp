/*
 * Checks the reading and building of version resource blocks against a separate writer kept in
 * this test. The helper node lays out one element of the tree, textNode and handMadeBlock stack
 * such nodes into a whole block, and executableAround puts other bytes around it. The tests write
 * the result into the fixture's folder and read it back through fVersionInfo or
 * plat::readVersionStrings. Blocks from plat::buildVersionBlock are first compared at fixed
 * offsets, so a mistake shared by builder and reader still shows.
 */
#include "kit/TestDir.h"
#include "kit/TextShape.h"
#include "platform/VersionInfo.h"
#include "platform/WinPath.h"
#include "uFunkcie.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using testkit::hasShape;

// ---- an independent writer of the block's layout, as other tools write it ----

std::string w16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

std::string wide(const std::string& ascii) {
    std::string out;
    // One 16-bit unit per byte is right for ASCII only; the cast keeps a negative char from
    // filling the high byte with 0xFF.
    for (char c : ascii) out += w16(static_cast<unsigned char>(c));
    return out + w16(0);
}

// Padding counts from the start of the string, which gives the right alignment inside a parent
// only because each child is appended at a multiple of four.
void pad(std::string& s) {
    while (s.size() % 4) s += '\0';
}

// A node with its value and children, every piece aligned to 32 bits from the node start.
std::string node(const std::string& key, unsigned type, const std::string& value, unsigned valueLen,
                 const std::vector<std::string>& children) {
    std::string s = w16(0) + w16(valueLen) + w16(type) + wide(key);
    pad(s);
    s += value;
    for (const auto& c : children) {
        pad(s);
        s += c;
    }
    const std::string len = w16(static_cast<unsigned>(s.size()));
    s.replace(0, 2, len);
    return s;
}

std::string textNode(const std::string& key, const std::string& value, bool lengthInBytes) {
    const std::string v = wide(value);
    return node(key, 1, v, lengthInBytes ? static_cast<unsigned>(v.size()) : static_cast<unsigned>(v.size() / 2), {});
}

std::string handMadeBlock(const std::string& lang, const std::vector<std::pair<std::string, std::string>>& strings,
                          bool lengthInBytes, bool withFixedInfo = true) {
    std::vector<std::string> entries;
    for (const auto& [k, v] : strings) entries.push_back(textNode(k, v, lengthInBytes));
    const std::string table = node(lang, 1, "", 0, entries);
    const std::string sfi = node("StringFileInfo", 1, "", 0, {table});
    std::string fixed;
    if (withFixedInfo) {
        // As little-endian words this gives the signature bytes BD 04 EF FE; the zeros fill the
        // fixed part up to 52 bytes.
        fixed = w16(0x04BD) + w16(0xFEEF) + std::string(48, '\0');
    }
    std::string root = node("VS_VERSION_INFO", 0, fixed, static_cast<unsigned>(fixed.size()), {sfi});
    pad(root);
    return root;
}

// Something like the head of an executable, so that the block is found away from the start.
std::string executableAround(const std::string& block) {
    std::string head = "MZ" + std::string(998, '\x90') + "VS_VERSION_INFO";  // the key in ASCII is no block
    head += wide("VS_VERSION_INFO");                                         // nor is a lone key
    // 1015 ASCII bytes and 32 wide ones make 1047, so one zero is added and the block begins at
    // 1048.
    pad(head);
    return head + block + std::string(333, '\xCC');
}

class VersionInfo : public ::testing::Test {
protected:
    testkit::TestDir dir;
};

TEST_F(VersionInfo, ResultCodesOnCraftedFiles) {
    struct Case {
        const char* label;
        std::optional<std::string> bytes;  // nullopt: no file
        // 0 when both values are found, 1 when a block is there but the language lacks one or
        // both, 2 when no complete block is found, 3 when the path can't be read as a file.
        unsigned code;
        const char* description;
        const char* version;
    };
    const auto both = std::vector<std::pair<std::string, std::string>>{
        {"CompanyName", "Firma"}, {"FileDescription", "10.02.2017"}, {"FileVersion", "1.4.2.0"}};
    const std::string full = handMadeBlock("041B04E2", both, false);
    // The truncated case keeps 1000 bytes plus half the block's size. With the block at 1048 this
    // ends inside it, so its length word points past the end of the file.
    const Case cases[] = {
        {"BothValues", executableAround(full), 0, "10.02.2017", "1.4.2.0"},
        {"LengthsInBytes", executableAround(handMadeBlock("041B04E2", both, true)), 0, "10.02.2017", "1.4.2.0"},
        {"NoFixedPart", handMadeBlock("041B04E2", both, false, false), 0, "10.02.2017", "1.4.2.0"},
        {"LangBlockLetterCase", handMadeBlock("041b04e2", both, false), 0, "10.02.2017", "1.4.2.0"},
        {"OnlyVersion", executableAround(handMadeBlock("041B04E2", {{"FileVersion", "1.5.0.0"}}, false)), 1, "",
         "1.5.0.0"},
        {"OnlyDescription", handMadeBlock("041B04E2", {{"FileDescription", "01.01.2020"}}, false), 1, "01.01.2020", ""},
        {"OtherLanguageOnly", executableAround(handMadeBlock("040904B0", both, false)), 1, "", ""},
        {"NoBlock", std::string("MZ") + std::string(5000, 'x'), 2, "", ""},
        {"EmptyFile", std::string(), 2, "", ""},
        {"Truncated", executableAround(full).substr(0, 1000 + full.size() / 2), 2, "", ""},
        {"Missing", std::nullopt, 3, "", ""},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.label) + ".exe";
        if (c.bytes) dir.writeFile(name, *c.bytes);
        // Stale text shows that both outputs are overwritten for every result code, also on
        // failure.
        std::string description = "stale", version = "stale";
        EXPECT_EQ(fVersionInfo(dir.win(name), description, version), c.code) << c.label;
        EXPECT_EQ(description, c.description) << c.label;
        EXPECT_EQ(version, c.version) << c.label;
    }
    fs::create_directory(dir.host("folder.exe"));
    std::string d, v;
    EXPECT_EQ(fVersionInfo(dir.win("folder.exe"), d, v), 3u);
}

TEST_F(VersionInfo, BuiltBlocksFollowTheLayout) {
    const std::string block =
        plat::buildVersionBlock("041B04E2", {{"FileVersion", "1.5.0.0"}, {"FileDescription", "Účet"}});
    // Header and key padded to 40 bytes plus the 52 of the fixed part make 92; the offsets used
    // below need that much.
    ASSERT_GE(block.size(), 92u);
    EXPECT_EQ(block.size() % 4, 0u);
    const unsigned length = static_cast<unsigned char>(block[0]) | (static_cast<unsigned char>(block[1]) << 8);
    // The subtraction is unsigned, so a length word larger than the block wraps to a huge number
    // and fails as well.
    EXPECT_LE(block.size() - length, 3u);  // the whole block, up to the final padding
    EXPECT_EQ(block.substr(6, 32), wide("VS_VERSION_INFO"));
    EXPECT_EQ(block.substr(40, 4), std::string("\xBD\x04\xEF\xFE", 4));  // fixed part at the aligned offset
    EXPECT_EQ(block.substr(48, 8), std::string("\x05\x00\x01\x00\x00\x00\x00\x00", 8));  // 1.5.0.0
    EXPECT_NE(block.find(wide("041B04E2")), std::string::npos);
    // Header and key take 6 + 24 = 30 bytes, so two zeros come before the value, which is 041B and
    // 04E2 as little-endian words.
    EXPECT_NE(block.find(wide("Translation") + std::string(2, '\0') + std::string("\x1B\x04\xE2\x04", 4)),
              std::string::npos);
    EXPECT_NE(block.find(std::string("\xDA\x00\x0D\x01", 4)), std::string::npos);  // "Úč" in UTF-16LE

    dir.writeFile("built.dll", executableAround(block));
    std::map<std::string, std::string> values;
    ASSERT_EQ(plat::readVersionStrings(dir.win("built.dll"), "041B04E2", values), plat::VersionReadResult::Found);
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"FileVersion", "1.5.0.0"}, {"FileDescription", "Účet"}}));
    EXPECT_EQ(plat::readVersionStrings(dir.win("nothing.dll"), "041B04E2", values),
              plat::VersionReadResult::Unreadable);
}

// A program file is searched piece by piece (a megabyte and the overlap of the largest block):
// a block is found wherever it lies, also across the end of a piece, and the first block of
// the language wins over one of it further on, as when the file is read whole.
TEST_F(VersionInfo, BlocksAreFoundAcrossThePiecesOfALargeFile) {
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const std::string wanted = handMadeBlock("041B04E2", {{"FileVersion", "1.4.2.0"}}, false);
    const std::string later = handMadeBlock("041B04E2", {{"FileVersion", "9.9.9.9"}}, false);
    const std::string other = handMadeBlock("040904B0", {{"FileVersion", "7.7.7.7"}}, false);
    struct Case {
        const char* label;
        std::size_t at;        // where the wanted block begins
        bool otherBefore;      // a block of another language just before it
        std::size_t fileSize;  // 0: the file ends with the block
    };
    // 0xFFFF is the largest length a 16-bit word can hold. The cases count each piece as repeating
    // the last overlap bytes of the one before, so the second runs from kPiece - overlap to 2 *
    // kPiece - overlap, exactly the end of the file in the last case.
    const std::size_t overlap = 0xFFFF + 32;
    const Case cases[] = {
        {"LastOwnByteOfThePiece", kPiece - overlap - 1, false, 3 * kPiece},
        {"FirstRepeatedByte", kPiece - overlap, false, 3 * kPiece},
        {"AcrossThePieceEnd", kPiece - wanted.size() / 2, false, 3 * kPiece},
        {"KeyAcrossThePieceEnd", kPiece - 10, false, 3 * kPiece},
        {"JustAfterThePieceEnd", kPiece + 1, false, 3 * kPiece},
        {"InTheSecondOverlap", 2 * kPiece - overlap - 5, true, 3 * kPiece},
        {"EndsTheFile", 2 * kPiece - wanted.size(), true, 0},
        {"FileOfWholePieces", kPiece + 4000, true, 2 * kPiece - overlap},
    };
    for (const auto& c : cases) {
        std::string bytes(c.fileSize ? c.fileSize : c.at + wanted.size(), '\xCC');
        // Every replacement swaps in as many bytes as it removes, so the offsets stay valid. This
        // block ends 8 bytes before the wanted one.
        if (c.otherBefore) bytes.replace(c.at - other.size() - 8, other.size(), other);
        bytes.replace(c.at, wanted.size(), wanted);
        if (c.fileSize) bytes.replace(bytes.size() - later.size() - 1, later.size(), later);
        dir.writeFile("big.exe", bytes);
        std::map<std::string, std::string> fromFile, fromBytes;
        EXPECT_EQ(plat::readVersionStrings(dir.win("big.exe"), "041B04E2", fromFile), plat::VersionReadResult::Found)
            << c.label;
        EXPECT_EQ(fromFile, (std::map<std::string, std::string>{{"FileVersion", "1.4.2.0"}})) << c.label;
        plat::readVersionStringsFromBytes(bytes, "041B04E2", fromBytes);
        EXPECT_EQ(fromFile, fromBytes) << c.label;
    }
}

TEST_F(VersionInfo, OurOwnProgramCarriesItsVersion) {
    std::string description, version;
    EXPECT_EQ(fVersionInfo(plat::ownExecutablePath(), description, version), 0u);
    // This literal has to change together with the program's version; the description is held only
    // to a shape.
    EXPECT_EQ(version, "1.5.0.0");
    EXPECT_TRUE(hasShape(description, "99.99.9999")) << description;
}

}  // namespace
