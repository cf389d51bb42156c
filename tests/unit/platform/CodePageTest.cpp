/*
 * Checks conversion between CP1250 and UTF-8, cutting text by characters, and case folding.
 * Decoding and folding are compared with the C library as an independent reference, the rest with
 * tables of expected values. Malformed UTF-8 runs through many of the cases, as the functions must
 * give a defined result for it and not stop.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwctype>
#include <string>

namespace {

// The C library's own converter, as an independent reference for the code page.
std::string iconvConvert(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    // The bracketed texts match no converted character, so a missing or failing converter shows up
    // as a failed comparison.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
    std::string inCopy = in;
    // Four output bytes per input byte is ample, since one CP1250 character takes at most three in
    // UTF-8. The unused rest is cut off by dstLeft afterwards.
    std::string out(in.size() * 4 + 8, '\0');
    char* src = inCopy.data();
    std::size_t srcLeft = inCopy.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) return "<failed>";
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(CodePage, EveryDefinedByteDecodesAsTheSystemConverterDoes) {
    // CP1250 assigns no character to these five, so the system converter is no reference for them.
    const std::string undefined = "\x81\x83\x88\x90\x98";
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        if (undefined.find(byte) != std::string::npos) continue;
        EXPECT_EQ(plat::cp1250ToUtf8(byte), iconvConvert("UTF-8", "CP1250", byte)) << "byte " << b;
    }
}

TEST(CodePage, EveryByteSurvivesARoundTrip) {
    std::string all;
    // Includes zero and the five unassigned bytes, so each of them must decode to something that
    // encodes back to the same byte.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(plat::utf8ToCp1250(plat::cp1250ToUtf8(all)), all);
}

struct EncodeCase {
    std::string utf8;
    // Literals are split where a hex escape is followed by a letter such as c or b, which would
    // otherwise be read as part of the escape.
    std::string cp1250;
};

class Utf8ToCp1250 : public ::testing::TestWithParam<EncodeCase> {};

// A valid character the code page lacks becomes one question mark even if four bytes long, but
// malformed input gives one for each byte.
TEST_P(Utf8ToCp1250, Converts) { EXPECT_EQ(plat::utf8ToCp1250(GetParam().utf8), GetParam().cp1250); }

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToCp1250,
                         ::testing::Values(EncodeCase{"", ""},
                                           EncodeCase{"Účtovníctvo",
                                                      "\xDA\xE8tovn\xED"
                                                      "ctvo"},
                                           EncodeCase{"Počet chýb: ľšťžô",
                                                      "Po\xE8"
                                                      "et ch\xFD"
                                                      "b: \xBE\x9A\x9D\x9E\xF4"},
                                           EncodeCase{"€ – „x“", "\x80 \x96 \x84x\x93"},
                                           // Characters the code page lacks, one "?" each, whatever their length.
                                           EncodeCase{"Жa😀b", "?a?b"},
                                           // Bytes that are no UTF-8: a lone lead byte, a stray continuation, an
                                           // overlong slash, an encoded surrogate, a truncated end.
                                           EncodeCase{"a\xC3z", "a?z"}, EncodeCase{"\x80x", "?x"},
                                           EncodeCase{"\xC0\xAF", "??"}, EncodeCase{"\xED\xA0\x80", "???"},
                                           EncodeCase{"ok\xE2\x82", "ok??"}));

struct LengthCase {
    std::string text;
    std::size_t length;
    // The cut position in characters: left is what comes before it and mid the rest, so together
    // they give the text again. Two characters of "čšž" are four bytes. Past the end, left is the
    // whole text and mid is empty.
    std::size_t n;
    std::string left;
    std::string mid;
};

class Utf8Pieces : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Utf8Pieces, CountAndCutByCharacters) {
    const auto& c = GetParam();
    EXPECT_EQ(plat::utf8Length(c.text), c.length);
    EXPECT_EQ(plat::utf8Left(c.text, c.n), c.left);
    EXPECT_EQ(plat::utf8Mid(c.text, c.n), c.mid);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Pieces,
                         ::testing::Values(LengthCase{"", 0, 3, "", ""}, LengthCase{"abc", 3, 1, "a", "bc"},
                                           LengthCase{"čšž", 3, 2, "čš", "ž"}, LengthCase{"€😀x", 3, 2, "€😀", "x"},
                                           LengthCase{"ab", 2, 9, "ab", ""},
                                           // Invalid bytes count one character each.
                                           LengthCase{"a\xFF\xC3", 3, 2, "a\xFF", "\xC3"}));

TEST(CodePage, AsciiCaseLeavesOtherLettersAlone) {
    EXPECT_EQ(plat::asciiUpper("ucico.Add č"), "UCICO.ADD č");
    EXPECT_EQ(plat::asciiLower("ROK-2013 Č"), "rok-2013 Č");
    EXPECT_TRUE(plat::equalsNoCase("OPTIONS", "Options"));
    EXPECT_FALSE(plat::equalsNoCase("Options", "Option"));
    EXPECT_FALSE(plat::equalsNoCase("Č", "č"));
    EXPECT_FALSE(plat::equalsNoCase("[", "{"));  // 0x5B and 0x7B differ by the case bit only
}

TEST(CodePage, NameFoldingAgreesWithTheCLibraryOnLatinLetters) {
    // wcrtomb and towlower follow the process locale, and the default one can't encode the letters
    // above ASCII.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (char32_t cp = 1; cp < 0x180; ++cp) {
        if (cp == 0x130) continue;  // dotted capital I folds to plain "i" only in Turkish rules
        std::string one;
        std::string expect;
        std::mbstate_t st{};
        char buf[8];
        const std::size_t n1 = std::wcrtomb(buf, static_cast<wchar_t>(cp), &st);
        ASSERT_NE(n1, static_cast<std::size_t>(-1));
        one.assign(buf, n1);
        // Resets the conversion state so that the second character doesn't depend on the first.
        st = {};
        const std::size_t n2 = std::wcrtomb(buf, static_cast<wchar_t>(std::towlower(static_cast<wint_t>(cp))), &st);
        expect.assign(buf, n2);
        EXPECT_EQ(plat::foldCaseForNames(one), expect) << "U+" << std::hex << static_cast<unsigned>(cp);
    }
    // The locale is shared by the whole process, so it is put back; the check after it shows that
    // folding works without it and keeps an invalid byte.
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(plat::foldCaseForNames("ÚČTY-Ďalšie\xFF"), "účty-ďalšie\xFF");
}

TEST(CodePage, Utf8Validity) {
    EXPECT_TRUE(plat::isValidUtf8("Žltý kôň 😀"));
    EXPECT_FALSE(plat::isValidUtf8("a\xFF"));
    EXPECT_FALSE(plat::isValidUtf8("\xE0\x80\xAF"));      // overlong
    // Decodes to U+110000, the first value past the limit.
    EXPECT_FALSE(plat::isValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
}

}  // namespace
