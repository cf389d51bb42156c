// Journals and damage beside the tables, as an attacker or an unlucky restore leaves them: SQLite
// must never roll a journal back into the old data version, follow a journal's reference out of
// its folder, delete a file it names, block on a FIFO, or hang on a damaged table; each case is a
// clear error line, the rest of the run goes on, and nothing outside the data tree changes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "kit/E2eKit.h"

namespace fs = std::filesystem;

namespace {

const char* const kOrg = "00305324";

std::string readBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

void putBigEndian(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xff));
}

// A rollback journal as SQLite writes one: a header that makes it hot (the database shrinks to
// dbPages pages when it is rolled back) and, when superJournal is given, a reference to that
// super-journal at its end, which SQLite deletes after the rollback when no child names it.
std::string craftedJournal(const std::string& superJournal, std::uint32_t dbPages) {
    const std::string magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    std::string j = magic;
    putBigEndian(j, 0);           // records: computed from the size
    putBigEndian(j, 0x12345678);  // checksum seed
    putBigEndian(j, dbPages);
    putBigEndian(j, 512);   // sector size
    putBigEndian(j, 4096);  // page size
    j.resize(512, '\0');
    if (superJournal.empty()) return j;
    std::uint32_t sum = 0;
    for (char c : superJournal) sum += static_cast<std::uint32_t>(static_cast<signed char>(c));
    putBigEndian(j, 0x7fffffffu / 4096 + 1);  // the page number that marks the record
    j += superJournal;
    putBigEndian(j, static_cast<std::uint32_t>(superJournal.size()));
    putBigEndian(j, sum);
    return j + magic;
}

// A file outside every data tree that must stay as it is.
struct Canary {
    fs::path dir = fs::temp_directory_path() / ("ucto-canary-" + std::to_string(::getpid()));
    fs::path file = dir / "canary.txt";
    Canary() {
        fs::create_directories(dir);
        writeBytes(file, "canary");
    }
    ~Canary() { fs::remove_all(dir); }
    bool intact() const { return readBytes(file) == "canary"; }
};

enum class Kind { SuperOutside, SuperInOtherFolder, Link, Fifo, Folder, Stale };

// Puts the journal of the given kind beside `table` (a full host path of a table, memo or
// dictionary file).
void plantJournal(Kind kind, const fs::path& table, const Canary& canary) {
    const fs::path journal = table.string() + "-journal";
    switch (kind) {
    case Kind::SuperOutside: writeBytes(journal, craftedJournal(canary.file.string(), 1)); break;
    case Kind::SuperInOtherFolder: {
        // Under SQLite's own kind of name, but in another folder than the journal.
        const fs::path other = canary.dir / "uccom.add-mj1A2B3C9D4";
        writeBytes(other, "canary");
        writeBytes(journal, craftedJournal(other.string(), 1));
        break;
    }
    case Kind::Link: fs::create_symlink(canary.file, journal); break;
    case Kind::Fifo: ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); break;
    case Kind::Folder: fs::create_directory(journal); break;
    case Kind::Stale: writeBytes(journal, craftedJournal("", 1)); break;
    }
}

enum class Target { OldTable, OldDictionary, OldMemo, NewTableReindexed, Dump, Preview, Verify };

struct JournalCase {
    const char* name;
    Kind kind;
    Target target;
};

void PrintTo(const JournalCase& c, std::ostream* os) { *os << c.name; }

const JournalCase kJournalCases[] = {
    {"SuperOutsideOldTable", Kind::SuperOutside, Target::OldTable},
    {"SuperOutsideOldDictionary", Kind::SuperOutside, Target::OldDictionary},
    {"SuperOutsideOldMemo", Kind::SuperOutside, Target::OldMemo},
    {"SuperOutsideNewTableReindexed", Kind::SuperOutside, Target::NewTableReindexed},
    {"SuperOutsideDump", Kind::SuperOutside, Target::Dump},
    {"SuperInOtherFolderOldTable", Kind::SuperInOtherFolder, Target::OldTable},
    {"SuperInOtherFolderNewTableReindexed", Kind::SuperInOtherFolder, Target::NewTableReindexed},
    {"LinkOldTable", Kind::Link, Target::OldTable},
    {"LinkNewTableReindexed", Kind::Link, Target::NewTableReindexed},
    {"FifoOldTable", Kind::Fifo, Target::OldTable},
    {"FifoOldDictionary", Kind::Fifo, Target::OldDictionary},
    {"FifoNewTableReindexed", Kind::Fifo, Target::NewTableReindexed},
    {"FifoDump", Kind::Fifo, Target::Dump},
    {"FolderOldTable", Kind::Folder, Target::OldTable},
    {"StaleOldTable", Kind::Stale, Target::OldTable},
    {"SuperOutsidePreview", Kind::SuperOutside, Target::Preview},
    {"FifoPreview", Kind::Fifo, Target::Preview},
    {"StalePreview", Kind::Stale, Target::Preview},
    {"SuperOutsideVerify", Kind::SuperOutside, Target::Verify},
    {"FifoVerify", Kind::Fifo, Target::Verify},
    {"StaleOldDictionary", Kind::Stale, Target::OldDictionary},
};

class HostileJournal : public ::testing::TestWithParam<JournalCase> {};

TEST_P(HostileJournal, IsReportedNeverRolledBackAndNothingOutsideChanges) {
    const JournalCase& c = GetParam();
    const bool newVersion = c.target == Target::NewTableReindexed;
    std::vector<std::string> args{"--orgs", "1", "--years", "2016-2016"};
    if (newVersion) args.insert(args.end(), {"--data-version", "15"});
    e2e::SampleInstallation sample{args};
    Canary canary;
    const fs::path tree = newVersion ? sample.newData() : sample.oldData();
    fs::path file;
    switch (c.target) {
    case Target::OldTable:
    case Target::NewTableReindexed:
    case Target::Dump:
    case Target::Preview:
    case Target::Verify: file = tree / kOrg / "ROK-2016" / "den_uct.adt"; break;
    case Target::OldDictionary: file = tree / "COMMON" / "uccom.add"; break;
    case Target::OldMemo: file = tree / kOrg / "cis_ima.adm"; break;
    }
    if (c.target == Target::Verify) {
        // A migration to reconcile, made before the journal appears beside the old table.
        const e2e::RunResult migrated = sample.run("reinstaller");
        ASSERT_EQ(migrated.exitStatus, 0) << migrated.stderrText;
    }
    const std::string fileBytes = readBytes(file);
    plantJournal(c.kind, file, canary);
    const std::string treeBefore = e2e::treeDigest(tree);

    e2e::RunResult r;
    const bool tool = c.target == Target::Dump || c.target == Target::Preview || c.target == Target::Verify;
    if (tool) {
        std::vector<std::string> argv{UCTO_DB_EXE, "dump", file.string()};
        if (c.target == Target::Preview) argv = {UCTO_DB_EXE, "preview", tree.string()};
        if (c.target == Target::Verify) argv = {UCTO_DB_EXE, "verify", tree.string(), sample.newData().string()};
        r = e2e::runProcess(argv, sample.root(), {}, 120, true);
        EXPECT_NE(r.exitStatus, 0) << r.stderrText;
        EXPECT_NE(r.stderrText.find("den_uct.adt-journal"), std::string::npos) << r.stderrText;
    } else {
        r = newVersion ? sample.run("reindexer", "", {}) : sample.run("reinstaller");
    }
    ASSERT_FALSE(r.timedOut) << "the program hung";
    EXPECT_EQ(r.signal, 0) << r.stderrText;
    EXPECT_TRUE(canary.intact()) << "a file outside the data tree was changed";
    EXPECT_EQ(readBytes(file), fileBytes) << "the journal was rolled back into " << file;
    // The old data version is only read; the reindexer rebuilds the other tables of the new one.
    if (!newVersion) {
        EXPECT_EQ(e2e::treeDigest(tree), treeBefore);
    }
    if (c.kind == Kind::SuperInOtherFolder) {
        EXPECT_TRUE(fs::exists(canary.dir / "uccom.add-mj1A2B3C9D4"));
    }
    if (tool) return;

    // One error line, naming the damaged file; every other line Ok; the exit status says so.
    EXPECT_EQ(r.exitStatus, 1) << r.stderrText;
    const std::string program = newVersion ? "reindexer" : "reinstaller";
    int errorLines = 0;
    std::string log;
    for (const std::string& line : sample.logLines(program)) {
        log += line + "\n";
        if (line.find(" Chyba ") == std::string::npos) continue;
        ++errorLines;
        EXPECT_NE(line.find(file.filename().string()), std::string::npos) << line;
    }
    EXPECT_EQ(errorLines, 1) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileJournal, ::testing::ValuesIn(kJournalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Flipped bits in the record pages of one table: that table is reported, its neighbours are not
// blamed for it, and no program spins or hangs.
struct FlipCase {
    const char* name;
    unsigned seed;
    const char* program;   // reinstaller (old data) or reindexer (new data)
    const char* argument;  // of the auto-start
    bool otherCollation;   // the table's indexes recorded as built under another collation first
};

void PrintTo(const FlipCase& c, std::ostream* os) { *os << c.name; }

const FlipCase kFlipCases[] = {
    {"CompleteReindexSeed1", 1, "reindexer", "complete", false},
    {"CompleteReindexSeed2", 2, "reindexer", "complete", false},
    {"PartialReindexSeed1", 1, "reindexer", "auto", false},
    {"PartialReindexOtherCollationSeed2", 2, "reindexer", "auto", true},
    {"ReinstallerSeed1", 1, "reinstaller", "auto", false},
    {"ReinstallerSeed3", 3, "reinstaller", "auto", false},
    // The old table's rebuild is the one write the run may make in the old data: never on a
    // damaged table.
    {"ReinstallerOtherCollationSeed1", 1, "reinstaller", "auto", true},
    {"ReinstallerOtherCollationSeed4", 4, "reinstaller", "auto", true},
};

class FlippedBits : public ::testing::TestWithParam<FlipCase> {};

TEST_P(FlippedBits, OnlyTheDamagedTableIsAnErrorAndNothingHangs) {
    const FlipCase& c = GetParam();
    const bool reindex = std::string(c.program) == "reindexer";
    std::vector<std::string> args{"--orgs", "1", "--years", "2016-2016", "--rows", "2000"};
    if (reindex) args.insert(args.end(), {"--data-version", "15"});
    e2e::SampleInstallation sample{args};
    const fs::path table = (reindex ? sample.newData() : sample.oldData()) / kOrg / "ROK-2016" / "den_uct.adt";
    if (c.otherCollation) {
        const e2e::RunResult stamp =
            e2e::runProcess({UCTO_DB_EXE, "stamp", table.string(), "--collation", "other-1"}, sample.root(), {});
        ASSERT_EQ(stamp.exitStatus, 0) << stamp.stderrText;
    }
    const fs::path index = fs::path(table).replace_extension(".adi");
    const std::string indexBytes = readBytes(index);
    std::string bytes = readBytes(table);
    ASSERT_GT(bytes.size(), 8u * 4096);
    std::mt19937 gen(c.seed);
    for (int i = 0; i < 60; ++i) {
        const std::size_t page = 2 + gen() % (bytes.size() / 4096 - 2);  // not the header page
        bytes[page * 4096 + gen() % 4096] ^= static_cast<char>(1 << (gen() % 8));
    }
    writeBytes(table, bytes);

    auto process = sample.start(c.program, "", {}, {}, c.argument);
    const e2e::RunResult r = process->wait(120);
    ASSERT_FALSE(r.timedOut) << "the program hung on a damaged table";
    EXPECT_EQ(r.signal, 0) << r.stderrText;
    EXPECT_LE(r.exitStatus, 1) << r.stderrText;
    int errorLines = 0;
    std::string log;
    for (const std::string& line : sample.logLines(c.program)) {
        log += line + "\n";
        if (line.find(" Chyba ") == std::string::npos) continue;
        ++errorLines;
        EXPECT_NE(line.find("den_uct"), std::string::npos) << "a healthy table blamed: " << line;
    }
    EXPECT_LE(errorLines, 1) << log;
    EXPECT_EQ(r.exitStatus, errorLines == 0 ? 0 : 1) << log;
    if (!reindex) {
        EXPECT_EQ(readBytes(table), bytes) << "the old table was written";
        EXPECT_EQ(readBytes(index), indexBytes) << "the old table's index file was written";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlippedBits, ::testing::ValuesIn(kFlipCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The preview promises the failures the run will meet: a table whose records the run cannot
// read is predicted to fail, with the run's words for it.
class PreviewOfFlippedBits : public ::testing::TestWithParam<unsigned> {};

TEST_P(PreviewOfFlippedBits, PredictsTheDamageTheRunMeets) {
    e2e::SampleInstallation sample{{"--orgs", "1", "--years", "2016-2016", "--rows", "2000"}};
    const fs::path table = sample.oldData() / kOrg / "ROK-2016" / "den_uct.adt";
    std::string bytes = readBytes(table);
    std::mt19937 gen(GetParam());
    for (int i = 0; i < 60; ++i) {
        const std::size_t page = 2 + gen() % (bytes.size() / 4096 - 2);
        bytes[page * 4096 + gen() % 4096] ^= static_cast<char>(1 << (gen() % 8));
    }
    writeBytes(table, bytes);

    const e2e::RunResult preview =
        e2e::runProcess({UCTO_DB_EXE, "preview", sample.oldData().string()}, sample.root(), {}, 120, true);
    ASSERT_FALSE(preview.timedOut);
    const e2e::RunResult run = sample.run("reinstaller");
    ASSERT_FALSE(run.timedOut);
    std::string runLine;
    for (const std::string& line : sample.logLines("reinstaller"))
        if (line.rfind("  den_uct .adt", 0) == 0 && line.find(" Chyba ") != std::string::npos) runLine = line;
    ASSERT_FALSE(runLine.empty()) << "the damage did not reach the run; choose another seed";
    EXPECT_NE(preview.stderrText.find("den_uct !!!"), std::string::npos) << preview.stderrText;
    EXPECT_NE(preview.stderrText.find("nie je možné prečítať"), std::string::npos) << preview.stderrText;
    EXPECT_NE(runLine.find("nie je možné prečítať"), std::string::npos) << runLine;
}

INSTANTIATE_TEST_SUITE_P(Seeds, PreviewOfFlippedBits, ::testing::Values(1u, 3u));

// A table file gone while its index file stayed is a damaged table, not an empty one.
TEST(MissingTableFile, BesideItsIndexIsAnErrorInTheRunAndThePreview) {
    e2e::SampleInstallation sample{{"--orgs", "1", "--years", "2016-2016"}};
    const fs::path dir = sample.oldData() / kOrg / "ROK-2016";
    ASSERT_TRUE(fs::exists(dir / "fak_evi.adi"));
    fs::remove(dir / "fak_evi.adt");

    const e2e::RunResult preview =
        e2e::runProcess({UCTO_DB_EXE, "preview", sample.oldData().string()}, sample.root(), {}, 120, true);
    EXPECT_NE(preview.stderrText.find("fak_evi.adt neexistuje"), std::string::npos) << preview.stderrText;

    const e2e::RunResult r = sample.run("reinstaller");
    EXPECT_EQ(r.exitStatus, 1) << r.stderrText;
    int errorLines = 0;
    for (const std::string& line : sample.logLines("reinstaller")) {
        if (line.find(" Chyba ") == std::string::npos) continue;
        ++errorLines;
        EXPECT_NE(line.find("fak_evi.adt neexistuje"), std::string::npos) << line;
    }
    EXPECT_EQ(errorLines, 1);
}

}  // namespace
