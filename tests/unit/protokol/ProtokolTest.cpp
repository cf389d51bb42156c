/*
 * Pins how protocol lines are laid out, styled, kept in a list and saved. Layout functions turn
 * name, middle and status into a line of fixed columns, and style functions pick its look from the
 * finished text. pProtokol and pProtokolTyp append such a line to a TMemoryProtocol or complete
 * its last one, then bring the file named by LogFile up to date. The list holds UTF-8 while the
 * file holds CP1250 with CRLF, so most file tests compare the two through logOf. The last test
 * passes these calls from one thread to another.
 */
#include "kit/TestDir.h"
#include "platform/CodePage.h"
#include "platform/FaultInjection.h"
#include "platform/HandOver.h"
#include "uFunkcie.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(ProtokolText, PadToCharactersNotBytes) {
    struct Case {
        std::string text;
        int width;
        std::string right, left;
    };
    // Left and right name the side that gets the blanks; text that is too long loses its end in
    // both. Widths count characters: "čšž" is 6 bytes in UTF-8 but still gets two blanks at width
    // 5. A zero or negative width gives an empty string.
    const Case cases[] = {
        {"1234567", 6, "123456", "123456"},  // cut at the end, not the start
        {"3", 6, "3     ", "     3"},
        {"", 3, "   ", "   "},
        {"abc", 0, "", ""},
        {"abc", -5, "", ""},
        {"Účtovníctvo", 5, "Účtov", "Účtov"},
        {"čšž", 5, "čšž  ", "  čšž"},
        {"ab", 3, "ab ", " ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fPadRight(c.text, c.width), c.right) << c.text << "/" << c.width;
        EXPECT_EQ(fPadLeft(c.text, c.width), c.left) << c.text << "/" << c.width;
    }
    EXPECT_EQ(fPadRight("x", 300).size(), 255u);  // widths go to 255
}

TEST(ProtokolText, ChoicesAndRepeats) {
    EXPECT_EQ(fIfStr(true, "Áno", "Nie"), "Áno");
    EXPECT_EQ(fIfStr(false, "Áno", "Nie"), "Nie");
    EXPECT_EQ(fIfInt(true, 1, 2), 1);
    EXPECT_EQ(fIfInt(false, 1, 2), 2);
    EXPECT_EQ(fReplicate("-", 66), std::string(66, '-'));
    EXPECT_EQ(fReplicate("ab", 3), "ababab");
    EXPECT_EQ(fReplicate("=", 0), "");
    EXPECT_EQ(fReplicate("=", -4), "");
}

// A name of n ASCII letters, so its bytes and characters are equal in number and the cut is easy
// to count.
std::string name(std::size_t n) { return std::string(n, 'N'); }

TEST(ProtokolText, ReinstallerColumns) {
    struct Case {
        std::string name, middle, status, line;
    };
    // The name takes 32 columns and the middle 29, so the status starts after 61. With an empty
    // middle the name may run through both: 70 letters are cut to 61. As soon as there is a
    // middle, the same name is cut to 32, and "M" is filled up with 28 blanks to 29.
    const Case cases[] = {
        {name(32), "", "   Ok", name(32) + std::string(29, ' ') + "   Ok"},
        {name(33), "", "   Ok", name(33) + std::string(28, ' ') + "   Ok"},
        {name(70), "", "S", name(61) + "S"},
        {name(70), "M", "S", name(32) + "M" + std::string(28, ' ') + "S"},
        {"fak_evi", std::string(40, 'm'), "", "fak_evi" + std::string(25, ' ') + std::string(29, 'm')},
        {"Účty", "čšž", "Chyba ", "Účty" + std::string(28, ' ') + "čšž" + std::string(26, ' ') + "Chyba "},
    };
    for (const auto& c : cases) {
        const std::string line = fProtokolLine(c.name, c.middle, c.status);
        EXPECT_EQ(line, c.line) << c.name << "|" << c.middle;
        // Taking the status off by its byte length leaves the part before it, which must be 61
        // characters wide even where accented letters make it longer in bytes.
        EXPECT_EQ(plat::utf8Length(line.substr(0, line.size() - c.status.size())), 61u) << c.name;
    }
}

TEST(ProtokolText, ReindexerColumns) {
    struct Case {
        std::string typ, name, middle, status, line;
    };
    // Type "T" splits the same 61 columns into 26 and 35: "fak_evi" gets 19 blanks and "12
    // záznamov" 24. Other types split them into 48 and 13, so a 50-letter name is cut to 48 and
    // followed by 13 blanks. An empty middle stays blank here; the name does not spread into it.
    const Case cases[] = {
        {"T", "fak_evi", "12 záznamov", "Ok",
         "fak_evi" + std::string(19, ' ') + "12 záznamov" + std::string(24, ' ') + "Ok"},
        {"D", name(50), "", "S", name(48) + std::string(13, ' ') + "S"},
        {"D", "Databáza", std::string(20, 'm'), "", "Databáza" + std::string(40, ' ') + std::string(13, 'm')},
        {"t", "x", "", "S", "x" + std::string(60, ' ') + "S"},            // only "T" exactly is a table line
        {"T", name(30), "", "S", name(26) + std::string(35, ' ') + "S"},  // no long-name rule
    };
    for (const auto& c : cases)
        EXPECT_EQ(fProtokolTypLine(c.typ, c.name, c.middle, c.status), c.line) << c.typ << c.name;
}

TEST(ProtokolText, LineStyles) {
    struct Case {
        const char* line;
        TLineStyle rein, index;
    };
    // An error mark wins over a heading, as "Databáza ROK-2014 Chyba x" shows. "Chyba" counts only
    // after the start of the line, "Počet chýb" also at the start, and case matters. "Databáza"
    // alone is no heading; a name has to follow. The two programs differ in the year headings:
    // "Rok 2014" is bold only for the reinstaller, and a path with "ROK-2014" only for the
    // reindexer.
    const Case cases[] = {
        {"fak_evi                          Chyba tabuľka", TLineStyle::BoldRed, TLineStyle::BoldRed},
        {"Chyba na začiatku", TLineStyle::Normal, TLineStyle::Normal},
        {"Počet chýb: 3", TLineStyle::BoldRed, TLineStyle::BoldRed},
        {"počet chýb: 3", TLineStyle::Normal, TLineStyle::Normal},
        {"Databáza COMMON", TLineStyle::Bold, TLineStyle::Bold},
        {"Databáza", TLineStyle::Normal, TLineStyle::Normal},
        {"Rok 2014", TLineStyle::Bold, TLineStyle::Normal},
        {"C:\\DATA\\12345678\\ROK-2014", TLineStyle::Normal, TLineStyle::Bold},
        {"Databáza ROK-2014 Chyba x", TLineStyle::BoldRed, TLineStyle::BoldRed},
        {"fak_evi   12   Ok", TLineStyle::Normal, TLineStyle::Normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fLineStyleRein(c.line), c.rein) << c.line;
        EXPECT_EQ(fLineStyleIndex(c.line), c.index) << c.line;
    }
}

class Protokol : public ::testing::Test {
protected:
    // The handler is shared by the whole process, and the thread test installs one that refers to
    // its local variables. It must be gone before another test writes a line.
    void TearDown() override { plat::setHandOverHandler(nullptr); }
    testkit::TestDir dir;
};

// The last argument decides what happens to the list: true appends a line, false replaces the last
// one.
TEST_F(Protokol, WritesAndCompletesLinesAndSavesEveryChange) {
    TMemoryProtocol list;
    list.LogFile = "reinstaller.log";
    pProtokol(&list, "fak_evi", "", "   Ok", false);  // an empty list gets a new line
    EXPECT_EQ(list.Lines(), std::vector<std::string>{fProtokolLine("fak_evi", "", "   Ok")});
    pProtokol(&list, name(70), "", "", true);  // name only: as it is, uncut
    EXPECT_EQ(list.Line(1), name(70));
    pProtokol(&list, name(70), "", "", false);  // completing it lays it out
    EXPECT_EQ(list.Line(1), name(61));
    // Replacing lays the line out even when only a name is given: 5 letters and 56 blanks make 61.
    pProtokol(&list, "short", "", "", false);
    EXPECT_EQ(list.Line(1), "short" + std::string(56, ' '));
    pProtokol(&list, "Účet", "12", "   Ok", true);
    EXPECT_EQ(list.Count(), 3);
    // The file holds one byte per character, Ú as DA and č as E8. The literal is split after \xE8
    // because the "e" that follows is a hex digit and would be read as part of the escape.
    EXPECT_EQ(dir.readFile("reinstaller.log"), fProtokolLine("fak_evi", "", "   Ok") + "\r\n" + "short" +
                                                   std::string(56, ' ') + "\r\n" +
                                                   "\xDA\xE8"
                                                   "et" +
                                                   std::string(28, ' ') + "12" + std::string(27, ' ') + "   Ok\r\n");
    pProtokolTyp(&list, "T", "tab", "", "Ok", false);
    EXPECT_EQ(list.Line(2), fProtokolTypLine("T", "tab", "", "Ok"));
    std::vector<std::string> loaded;
    // Loading turns CP1250 back into UTF-8, so the lines read must equal those of the list,
    // trailing blanks included.
    ASSERT_TRUE(fLoadLog("reinstaller.log", loaded));
    EXPECT_EQ(loaded, list.Lines());
}

// The file content expected for a list: each line in CP1250 and ended by CRLF, the last one too.
std::string logOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += plat::utf8ToCp1250(l) + "\r\n";
    return text;
}

TEST_F(Protokol, SavesOnlyTheChangedLineWhileTheFileIsAsTheListLeftIt) {
    TMemoryProtocol list;
    list.LogFile = "reinstaller.log";
    pProtokol(&list, "Databáza 00326798", "", "", true);
    pProtokol(&list, "den_ucm .adt ...", "", "", true);
    // A byte of an earlier line changed behind the list's back, the size kept: only the last
    // line is written again, so the change stays (proof that the rest is not rewritten).
    std::string onDisk = dir.readFile("reinstaller.log");
    // One byte for one byte, D to d, so the size the list knows still fits.
    onDisk[0] = 'd';
    dir.writeFile("reinstaller.log", onDisk);
    pProtokol(&list, "den_ucm .adt ...", "", "   Ok", false);
    EXPECT_EQ(dir.readFile("reinstaller.log"), "d" + logOf(list.Lines()).substr(1));
    // The replaced line had 61 columns and "   Ok", 66 in all; the new one has 61. The file must
    // therefore get shorter, or the old end would stay behind the new line.
    pProtokol(&list, "x", "", "", false);  // shorter than the line it replaces: no remains
    EXPECT_EQ(dir.readFile("reinstaller.log"), "d" + logOf(list.Lines()).substr(1));
    pProtokol(&list, "Rok 2016", "", "", true);
    EXPECT_EQ(dir.readFile("reinstaller.log"), "d" + logOf(list.Lines()).substr(1));
}

TEST_F(Protokol, SavesTheWholeListWhenFileOrListChangedOtherwise) {
    struct Case {
        const char* name;
        std::function<void(TMemoryProtocol&, testkit::TestDir&)> between;
    };
    // Each case breaks one condition for writing just the last line, either in the file or in the
    // list. After any of them the next call must save everything.
    const Case cases[] = {
        {"file grown",
         [](TMemoryProtocol&, testkit::TestDir& d) { d.writeFile("r.log", d.readFile("r.log") + "x\r\n"); }},
        {"file cut", [](TMemoryProtocol&, testkit::TestDir& d) { d.writeFile("r.log", "a"); }},
        {"file deleted", [](TMemoryProtocol&, testkit::TestDir& d) { fs::remove(d.host("r.log")); }},
        {"file now a link",
         [](TMemoryProtocol&, testkit::TestDir& d) {
             // The target gets the same bytes as the log, so size and content give no hint; only
             // the link itself tells that this is not the list's file.
             d.writeFile("elsewhere", d.readFile("r.log"));
             fs::remove(d.host("r.log"));
             fs::create_symlink(d.host("elsewhere"), d.host("r.log"));
         }},
        {"list cleared and refilled",
         [](TMemoryProtocol& l, testkit::TestDir&) {
             // Refilled with two lines again, so the number of lines alone would not show that the
             // list is a different one.
             l.Clear();
             l.Append("one");
             l.Append("two");
         }},
        {"line added directly", [](TMemoryProtocol& l, testkit::TestDir&) { l.Append("direct"); }},
        {"log file renamed", [](TMemoryProtocol& l, testkit::TestDir&) { l.LogFile = "other.log"; }},
        // The file the list wrote is kept, under another name: the log is made anew under its own.
        {"file moved away",
         [](TMemoryProtocol&, testkit::TestDir& d) { fs::rename(d.host("r.log"), d.host("moved")); }},
    };
    for (const auto& c : cases) {
        testkit::TestDir d;
        TMemoryProtocol list;
        list.LogFile = "r.log";
        pProtokol(&list, "first", "", "", true);
        pProtokol(&list, "second", "", "", true);
        c.between(list, d);
        // The first call after the change has to notice it. The second then appends to the log
        // just saved, which shows that the list and its file agree again.
        pProtokol(&list, "second", "", "   Ok", false);
        pProtokol(&list, "third", "", "", true);
        EXPECT_EQ(d.readFile(list.LogFile), logOf(list.Lines())) << c.name;
        if (fs::exists(d.host("moved"))) {
            // The moved file must end where it was before the change, so nothing was written to it
            // under its new name.
            EXPECT_EQ(d.readFile("moved"), logOf({"first", "second"})) << c.name;
        }
        if (fs::exists(d.host("elsewhere"))) {
            EXPECT_FALSE(fs::is_symlink(d.host("r.log"))) << c.name;  // replaced, never written through
            EXPECT_EQ(d.readFile("elsewhere"), logOf({"first", "second"})) << c.name;
        }
    }
}

// Between two lines the log is replaced by a file of the same size, as another program saving
// it would: the next line goes into that file, as into any file found under the log's name.
TEST_F(Protokol, ALogReplacedUnderItsNameIsTheOneWrittenOn) {
    TMemoryProtocol list;
    list.LogFile = "r.log";
    pProtokol(&list, "first", "", "", true);
    pProtokol(&list, "second", "", "", true);
    std::string other = dir.readFile("r.log");
    // Same size, but marked by its first letter: the F must survive both later calls, which shows
    // that they wrote only the end of the new file.
    other[0] = 'F';
    dir.writeFile("replacement", other);
    fs::rename(dir.host("replacement"), dir.host("r.log"));
    pProtokol(&list, "second", "", "   Ok", false);
    pProtokol(&list, "third", "", "", true);
    EXPECT_EQ(dir.readFile("r.log"), "F" + logOf(list.Lines()).substr(1));
}

TEST_F(Protokol, ALogMadeReadOnlyDuringTheRunIsNotWrittenAndTheErrorReported) {
    TMemoryProtocol list;
    list.LogFile = "r.log";
    pProtokol(&list, "first", "", "", true);
    fs::permissions(dir.host("r.log"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The save fails after the list has taken the completed line, so from here on the list is
    // ahead of the file.
    EXPECT_THROW(pProtokol(&list, "first", "", "   Ok", false), std::runtime_error);
    EXPECT_EQ(dir.readFile("r.log"), logOf({"first"}));
    // Writable again: the whole list is saved, the line that could not be is included.
    fs::permissions(dir.host("r.log"), fs::perms::owner_write, fs::perm_options::add);
    pProtokol(&list, "second", "", "", true);
    EXPECT_EQ(dir.readFile("r.log"), logOf(list.Lines()));
}

TEST_F(Protokol, AFailedLineWriteSavesTheWholeLog) {
    TMemoryProtocol list;
    list.LogFile = "r.log";
    pProtokol(&list, "first", "", "", true);
    {
        // The fault ends with this block, so the later call at the end of the test runs without
        // it.
        plat::faults::Scope fail({plat::faults::Op::Write, "r.log", true});
        pProtokol(&list, "second", "", "", true);
        // Shows that the injected failure really struck; without it a right file would say nothing
        // about the recovery.
        EXPECT_EQ(plat::faults::fired(), 1);
    }
    EXPECT_EQ(dir.readFile("r.log"), logOf(list.Lines()));
    pProtokol(&list, "second", "", "   Ok", false);
    EXPECT_EQ(dir.readFile("r.log"), logOf(list.Lines()));
}

TEST_F(Protokol, NoLogFileNameWritesNone) {
    TMemoryProtocol list;
    pProtokol(&list, "x", "", "", true);
    EXPECT_EQ(list.Count(), 1);
    // The line is kept in memory only; without a LogFile not even an empty file may appear.
    EXPECT_TRUE(fs::is_empty(dir.host()));
}

TEST_F(Protokol, AnUnwritableLogKeepsTheLineAndReportsTheError) {
    TMemoryProtocol list;
    list.LogFile = "reindexer.log";
    dir.writeFile("reindexer.log", "old\r\n");
    fs::permissions(dir.host("reindexer.log"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_THROW(pProtokolTyp(&list, "D", "Databáza", "", "", true), std::runtime_error);
    // A failed save does not take the line back, so the caller can report the error and still show
    // the line.
    EXPECT_EQ(list.Lines(), std::vector<std::string>{"Databáza"});
    EXPECT_EQ(dir.readFile("reindexer.log"), "old\r\n");
}

TEST_F(Protokol, LogFileFormat) {
    // The euro sign becomes 80 and the dash 96; the Cyrillic letter has no place in CP1250 and
    // becomes a question mark. An empty line is saved as a bare CRLF.
    pSaveLog({"Databáza ROK-2014", "", "€ – Ж"}, "x.log");
    EXPECT_EQ(dir.readFile("x.log"), "Datab\xE1za ROK-2014\r\n\r\n\x80 \x96 ?\r\n");
    pSaveLog({"kratší"}, "x.log");  // recreated in full
    EXPECT_EQ(dir.readFile("x.log"), "krat\x9A\xED\r\n");
    // An empty list gives a file of zero bytes, not one with a single line break.
    pSaveLog({}, "x.log");
    EXPECT_EQ(dir.readFile("x.log"), "");

    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // CRLF, LF and CR each end a line. A blank line in the middle is kept, but a break at the very
    // end adds no empty line.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},   {"a\r\nb", {"a", "b"}},  // no line break at the end
        {"a\n\nb\r", {"a", "", "b"}}, {"\xE8\r\n", {"č"}},    {"", {}},
    };
    for (const auto& c : cases) {
        dir.writeFile("in.log", c.bytes);
        std::vector<std::string> lines{"stale"};
        EXPECT_TRUE(fLoadLog("in.log", lines));
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
    // A missing file gives false and still empties the vector, so no old lines pass for loaded
    // ones.
    std::vector<std::string> lines{"stale"};
    EXPECT_FALSE(fLoadLog("missing.log", lines));
    EXPECT_TRUE(lines.empty());
}

// A list that notes the thread of every change.
class ThreadNotingList : public TMemoryProtocol {
public:
    void ShowLast() override { shown++; }
    // Filled on the GUI thread without a lock, so it may be read only after that thread has been
    // joined.
    std::vector<std::thread::id> threads;
    int shown = 0;

protected:
    void AppendRow(const std::string& line) override {
        threads.push_back(std::this_thread::get_id());
        TMemoryProtocol::AppendRow(line);
    }
};

TEST_F(Protokol, AWorkersCallRunsOnTheGuiThread) {
    // A stand-in GUI thread that runs handed-over calls one by one while the caller waits.
    std::mutex m;
    std::condition_variable cv;
    std::function<void()> pending;
    bool done = false, stop = false;
    std::thread gui([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return pending || stop; });
            if (stop) return;
            // Runs with the mutex held while the caller waits. A call that handed over again from
            // in here would lock the same mutex twice.
            pending();
            // Without this the loop would find the call still pending and run it again.
            pending = nullptr;
            done = true;
            cv.notify_all();
        }
    });
    plat::setHandOverHandler([&](const std::function<void()>& f) {
        std::unique_lock<std::mutex> lock(m);
        // Cleared before each call, or the second one would see the first one's result and return
        // too early.
        done = false;
        pending = f;
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
    });
    // Taken before the join, because a joined thread no longer has its id.
    const std::thread::id guiId = gui.get_id();
    ThreadNotingList list;
    list.LogFile = "reindexer.log";
    pProtokolTyp(&list, "D", "Databáza COMMON", "", "", true);
    pProtokolTyp(&list, "T", "cis_fir", "", "Ok", true);
    {
        // Setting stop under the lock keeps the notification from falling between the thread's
        // check and its wait, where it would be lost.
        std::lock_guard<std::mutex> lock(m);
        stop = true;
        cv.notify_all();
    }
    gui.join();
    EXPECT_EQ(list.threads, (std::vector<std::thread::id>{guiId, guiId}));
    // ShowLast is called once for each line written.
    EXPECT_EQ(list.shown, 2);
    EXPECT_EQ(dir.readFile("reindexer.log"),
              "Datab\xE1za COMMON\r\n" + fProtokolTypLine("T", "cis_fir", "", "Ok") + "\r\n");
}

}  // namespace
