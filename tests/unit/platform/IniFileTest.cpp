/*
 * Checks the reading and editing of INI settings, first in memory through IniDocument, then on
 * real files through IniFile. The document tests start from literal text or an empty document,
 * make their calls and compare values, lines or the whole text exactly. The disk tests each work
 * in a test directory of their own and compare what IniFile answers with the bytes left in the
 * file, so that line ends, spacing and Windows-1250 letters count too.
 */
#include "platform/IniFile.h"

#include "kit/TestDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Holds the awkward forms together: a value ending in a backslash, blanks around key and value, a
// key repeated in another letter case, a comment containing an equals sign, and a section name
// that comes twice.
const std::string kSample =
    "; comment at the top\r\n"
    "[OPTIONS]\r\n"
    "PathDat=D:\\DATA\\\r\n"
    "  Spaced Key  =  value with blanks  \r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "; a comment line=not a key\r\n"
    "\r\n"
    "[Other]\r\n"
    "x=1\r\n"
    "[options]\r\n"
    "Late=never read\r\n";

TEST(IniDocument, ReadsWithoutRegardToLetterCaseFirstOccurrenceWins) {
    const auto doc = plat::IniDocument::fromText(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* value;  // nullptr: the default comes back
    };
    const Case cases[] = {
        {"OPTIONS", "PathDat", "D:\\DATA\\"},
        {"options", "PATHDAT", "D:\\DATA\\"},
        {"OPTIONS", "Spaced Key", "value with blanks"},
        {"OPTIONS", "DUP", "first"},
        {"Other", "x", "1"},
        {"OPTIONS", "Late", nullptr},  // only the first section of a name counts
        {"OPTIONS", "x", nullptr},     // keys belong to their section
        {"OPTIONS", "; a comment line", nullptr},
        {"Missing", "PathDat", nullptr},
    };
    for (const auto& c : cases) {
        // The default is a text that the sample holds nowhere, so a missing key cannot be mistaken
        // for a stored value.
        EXPECT_EQ(doc.readString(c.section, c.key, "<def>"), c.value ? c.value : "<def>") << c.section << "/" << c.key;
        EXPECT_EQ(doc.hasKey(c.section, c.key), c.value != nullptr) << c.section << "/" << c.key;
    }
    // Names come back in file order and in the file's own spelling. Comments and blank lines are
    // left out, a repeated key is listed once, and Late from the second [options] does not appear.
    EXPECT_EQ(doc.readSectionKeys("Options"), (std::vector<std::string>{"PathDat", "Spaced Key", "Dup"}));
    EXPECT_EQ(doc.readSectionValues("OPTIONS"),
              (std::vector<std::string>{"PathDat=D:\\DATA\\", "Spaced Key=value with blanks", "Dup=first"}));
    EXPECT_TRUE(doc.hasSection("other"));
    EXPECT_FALSE(doc.hasSection("Late"));
}

TEST(IniDocument, WritesChangeOnlyTheirOwnLine) {
    struct Case {
        const char* label;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    const std::string head = "; c\r\n[A]\r\nKey=old\r\nOther=o\r\n\r\n[B]\r\nb=1\r\n";
    // A replaced value keeps the key as the file spells it: writing KEY in section a gives Key=new
    // under [A]. A new key goes after the last filled line of its section, before the blank line.
    // In LineBreakInValue each CR and each LF becomes one blank, hence the two blanks before [A].
    const Case cases[] = {
        {"ReplaceInPlaceKeepingSpelling", "a", "KEY", "new", "; c\r\n[A]\r\nKey=new\r\nOther=o\r\n\r\n[B]\r\nb=1\r\n"},
        {"NewKeyAtEndOfSectionBeforeBlank", "A", "Added", "v",
         "; c\r\n[A]\r\nKey=old\r\nOther=o\r\nAdded=v\r\n\r\n[B]\r\nb=1\r\n"},
        {"NewKeyInLastSection", "B", "c", "2", "; c\r\n[A]\r\nKey=old\r\nOther=o\r\n\r\n[B]\r\nb=1\r\nc=2\r\n"},
        {"NewSectionAtEnd", "C", "k", "", "; c\r\n[A]\r\nKey=old\r\nOther=o\r\n\r\n[B]\r\nb=1\r\n[C]\r\nk=\r\n"},
        // A line break in a value cannot forge another key or section.
        {"LineBreakInValue", "B", "b", "x\r\n[A]\r\nKey=forged",
         "; c\r\n[A]\r\nKey=old\r\nOther=o\r\n\r\n[B]\r\nb=x  [A]  Key=forged\r\n"},
    };
    for (const auto& c : cases) {
        // Parsed anew for each case, so every expected text differs from head by one write only.
        auto doc = plat::IniDocument::fromText(head);
        doc.writeString(c.section, c.key, c.value);
        EXPECT_EQ(doc.text(), c.expected) << c.label;
    }
}

TEST(IniDocument, DeleteRemovesOneKeyLine) {
    auto doc = plat::IniDocument::fromText("[A]\r\nk=1\r\nK=2\r\nz=3\r\n");
    // k and K are the same key, and only the first match goes: k=1 is removed and K=2 stays, to be
    // found by the next read.
    doc.deleteKey("a", "K");
    EXPECT_EQ(doc.text(), "[A]\r\nK=2\r\nz=3\r\n");
    doc.deleteKey("A", "missing");
    doc.deleteKey("Missing", "z");
    EXPECT_EQ(doc.text(), "[A]\r\nK=2\r\nz=3\r\n");
}

TEST(IniDocument, SplitsEveryKindOfLineEnd) {
    // LF, CR and CRLF each end one line. CRLF must count once: the two after b=2 give a single
    // empty line, not three.
    const auto doc = plat::IniDocument::fromText("[S]\na=1\rb=2\r\n\r\nc=3");
    EXPECT_EQ(doc.lines(), (std::vector<std::string>{"[S]", "a=1", "b=2", "", "c=3"}));
    // Writing out puts CRLF after every line, the last one included, whatever the input used.
    // Empty input has no lines and so stays empty.
    EXPECT_EQ(doc.text(), "[S]\r\na=1\r\nb=2\r\n\r\nc=3\r\n");
    EXPECT_EQ(plat::IniDocument::fromText("").text(), "");
}

TEST(IniDocument, BinaryValuesAsHexadecimal) {
    plat::IniDocument doc;
    // The length is given because the first byte is zero, where a plain C string would end. The
    // letter z is byte 7A, the last pair of the expected text.
    const std::string bytes("\x00\x01\xAB\xFFz", 5);
    doc.writeBinary("S", "bin", bytes);
    EXPECT_EQ(doc.readString("S", "bin", ""), "0001ABFF7A");
    EXPECT_EQ(doc.readBinary("S", "bin"), bytes);
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // Digits are read in pairs, in either letter case. An odd last digit is dropped, so 616 gives
    // the one byte 61, but any character that is no hexadecimal digit rejects the whole value,
    // even after a good pair. An empty value is an empty result, unlike a missing key, which gives
    // nullopt.
    const Case cases[] = {{"", std::string()},       {"6162", std::string("ab")}, {"6a6B", std::string("jk")},
                          {"616", std::string("a")}, {"61zz", std::nullopt},      {"6 1", std::nullopt},
                          {"61G", std::nullopt}};
    for (const auto& c : cases) {
        doc.writeString("S", "h", c.text);
        EXPECT_EQ(doc.readBinary("S", "h"), c.bytes) << c.text;
    }
    EXPECT_EQ(doc.readBinary("S", "missing"), std::nullopt);
}

class IniFileOnDisk : public ::testing::Test {
protected:
    testkit::TestDir dir;
};

TEST_F(IniFileOnDisk, WriteKeepsEveryOtherByte) {
    // Windows-1250 text, a comment, odd spacing and a last line without a line break.
    const std::string original =
        "; Nastavenie \xFA\xE8tu\r\n[OPTIONS]\r\nPathDat = D:\\\xDA\xE8ty\r\n"
        "[Firma]\r\nNaz=\x8Akoda \xBE\x9A\r\nIco=123";
    dir.writeFile("ucto.ini", original);
    // Opened under another letter case than the file on disk has; the writes below must change
    // ucto.ini itself.
    plat::IniFile ini(dir.win("UCTO.INI"));
    // Values are handed out as UTF-8: the bytes DA and E8 in the file come back as Ú and č.
    EXPECT_EQ(ini.readString("options", "pathdat", ""), "D:\\Účty");
    EXPECT_EQ(ini.readString("FIRMA", "Naz", ""), "Škoda ľš");
    // Only the Ico line changes, and it gains the line break it lacked. The blanks around the
    // equals sign of PathDat stay.
    ini.writeString("Firma", "Ico", "456");
    EXPECT_EQ(dir.readFile("ucto.ini"),
              "; Nastavenie \xFA\xE8tu\r\n[OPTIONS]\r\nPathDat = D:\\\xDA\xE8ty\r\n"
              "[Firma]\r\nNaz=\x8Akoda \xBE\x9A\r\nIco=456\r\n");
    ini.writeString("Firma", "Pozn", "Žltý kôň – €");
    EXPECT_EQ(ini.readString("Firma", "Pozn", ""), "Žltý kôň – €");
    // Written back as Windows-1250, one byte a letter: Ž is 8E, the dash 96 and the euro sign 80.
    EXPECT_NE(dir.readFile("ucto.ini").find("Pozn=\x8Elt\xFD k\xF4\xF2 \x96 \x80\r\n"), std::string::npos);
    ini.deleteKey("firma", "POZN");
    EXPECT_EQ(dir.readFile("ucto.ini"),
              "; Nastavenie \xFA\xE8tu\r\n[OPTIONS]\r\nPathDat = D:\\\xDA\xE8ty\r\n"
              "[Firma]\r\nNaz=\x8Akoda \xBE\x9A\r\nIco=456\r\n");
}

TEST_F(IniFileOnDisk, MissingFileReadsEmptyAndIsCreatedOnlyByAWrite) {
    plat::IniFile ini(dir.win("ucto-ver.inf"));
    EXPECT_EQ(ini.readString("OPTIONS", "IndXP", "d"), "d");
    // Deleting from a missing file has nothing to do, so it neither throws nor creates the file.
    ini.deleteKey("OPTIONS", "IndXP");
    EXPECT_FALSE(fs::exists(dir.host("ucto-ver.inf")));
    ini.writeString("OPTIONS", "IndXP", "0");
    EXPECT_EQ(dir.readFile("ucto-ver.inf"), "[OPTIONS]\r\nIndXP=0\r\n");
}

TEST_F(IniFileOnDisk, WritesThatCannotHappenThrowAndChangeNothing) {
    dir.writeFile("ro.ini", "[A]\r\nk=1\r\n");
    // Renaming a new file over the old one would succeed in spite of these bits, since a rename
    // asks for the folder's permissions, not the file's.
    fs::permissions(dir.host("ro.ini"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    plat::IniFile ro(dir.win("ro.ini"));
    EXPECT_THROW(ro.writeString("A", "k", "2"), plat::IniWriteError);
    EXPECT_THROW(ro.deleteKey("A", "k"), plat::IniWriteError);
    EXPECT_EQ(dir.readFile("ro.ini"), "[A]\r\nk=1\r\n");
    plat::IniFile noDir(dir.win("missing\\x.ini"));
    // Caught by hand rather than with EXPECT_THROW, because the message must also name the path
    // that failed.
    try {
        noDir.writeString("A", "k", "1");
        ADD_FAILURE() << "no exception";
    } catch (const plat::IniWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("missing\\x.ini"), std::string::npos) << e.what();
    }
    // A directory in the file's place reads as empty and is not replaced.
    fs::create_directory(dir.host("dir.ini"));
    plat::IniFile isDir(dir.win("dir.ini"));
    EXPECT_EQ(isDir.readString("A", "k", "d"), "d");
    EXPECT_THROW(isDir.writeString("A", "k", "1"), plat::IniWriteError);
    EXPECT_TRUE(fs::is_directory(dir.host("dir.ini")));
}

TEST_F(IniFileOnDisk, DamagedSettingsFilesReadWithoutHarm) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* expected;  // value of [OPTIONS] PathDat
    };
    std::string invalid;
    // Counts in an int, since 0x100 does not fit a byte. The 128 bytes include some that
    // Windows-1250 leaves undefined, such as 81, which a rewrite must still keep.
    for (int b = 0x80; b < 0x100; ++b) invalid += static_cast<char>(b);
    const std::string megaLine = "[OPTIONS]\r\nJunk=" + std::string(1 << 20, 'x') + "\r\nPathDat=D:\\DATA";
    // NulBytes needs its length, or the text would end at the zero byte; 38 stops right after
    // D:\DATA, without the last CRLF. An unclosed [OPTIONS still opens its section.
    const Case cases[] = {
        {"InvalidBytes", "\xFF\xFE\r\n[OPTIONS]\r\n" + invalid + "\r\nPathDat=D:\\DATA\r\n", "D:\\DATA"},
        {"NoFinalLineBreak", "[OPTIONS]\r\nPathDat=D:\\DATA", "D:\\DATA"},
        {"DuplicateKeys", "[OPTIONS]\r\nPathDat=D:\\DATA\r\nPathDat=E:\\X\r\n", "D:\\DATA"},
        {"MegabyteLine", megaLine, "D:\\DATA"},
        {"NulBytes", std::string("[OPTIONS]\r\nPath\0Dat=x\r\nPathDat=D:\\DATA\r\n", 38), "D:\\DATA"},
        {"UnclosedSection", "[OPTIONS\r\nPathDat=D:\\DATA\r\n", "D:\\DATA"},
        {"OnlyGarbage", std::string(5000, '\n') + "===[[[]]]", ""},
        {"EqualsInValue", "[OPTIONS]\r\nPathDat=a=b\r\n", "a=b"},
    };
    for (const auto& c : cases) {
        dir.writeFile("ucto.ini", c.bytes);
        plat::IniFile ini(dir.win("ucto.ini"));
        EXPECT_EQ(ini.readString("OPTIONS", "PathDat", ""), c.expected) << c.label;
        // Damage must not block a write either; OnlyGarbage has no such section until this call.
        ini.writeString("OPTIONS", "Added", "1");
        EXPECT_EQ(ini.readString("OPTIONS", "Added", ""), "1") << c.label;
    }
    // The invalid bytes came through a rewrite unchanged.
    dir.writeFile("bytes.ini", "[S]\r\nv=" + invalid + "\r\n");
    plat::IniFile bytes(dir.win("bytes.ini"));
    bytes.writeString("S", "w", "1");
    EXPECT_EQ(dir.readFile("bytes.ini"), "[S]\r\nv=" + invalid + "\r\nw=1\r\n");
}

}  // namespace
