// Backup and restore: a restored version is the same tree and still reconciles with the old
// version, and the archive is a tar that tar lists and extracts; a backup refuses while a
// dictionary is in use; a restore refuses a non-empty target and damaged or hostile archives,
// leaving nothing behind.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Archive.h"
#include "Verify.h"
#include "VersionFixture.h"
#include "engine/AdsEngine.h"
#include "kit/TestDir.h"

using catalogue::DatabaseKind;
namespace fs = std::filesystem;

namespace {

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbfix::createDatabase("1.5", DatabaseKind::Common, "C:\\UCTO\\UCTO-D15\\COMMON");
        dbfix::addRecords("C:\\UCTO\\UCTO-D15\\COMMON", DatabaseKind::Common, "cis_ban",
                          {{{"Ban", "0200"}, {"Naz", "Banka"}}});
        dbfix::createDatabase("1.5", DatabaseKind::Organisation, "C:\\UCTO\\UCTO-D15\\" + std::string(dbfix::kIco));
        dir.writeFile("UCTO/UCTO-D15/" + std::string(dbfix::kIco) + "/ucico.ini", "[Fir]\r\nNaz=Obec\r\n");
    }
    fs::path version() const { return dir.host("UCTO/UCTO-D15"); }
    fs::path archive() const { return dir.host("zaloha.tar.zst"); }
    dbtools::ArchiveSummary backup() { return dbtools::backupVersion(version(), archive(), progress); }
    dbtools::ArchiveSummary restore(const fs::path& target) {
        return dbtools::restoreVersion(archive(), target, progress);
    }
    // The archive's bytes replaced by f(bytes).
    template <class F>
    void rewriteArchive(F&& f) {
        std::string bytes = dir.readFile("zaloha.tar.zst");
        f(bytes);
        fs::remove(archive());
        dir.writeFile("zaloha.tar.zst", bytes);
    }

    testkit::TestDir dir;
    std::ostringstream quiet;
    dbtools::Progress progress{false, quiet};
};

TEST_F(ArchiveTest, RestoreGivesTheSameTree) {
    const auto summary = backup();
    EXPECT_EQ(summary.files, dbfix::treeContent(version().string()).size() - 2);  // two directories
    restore(dir.host("restored/UCTO-D15"));
    EXPECT_EQ(dbfix::treeContent(dir.host("restored/UCTO-D15").string()), dbfix::treeContent(version().string()));
    // The restored dictionary works.
    TAdsConnection con;
    con.ConnectPath = "C:\\restored\\UCTO-D15\\COMMON\\uccom.add";
    EXPECT_NO_THROW(con.Connect());
}

// Relative paths, as a person types them: the progress counts the archive's own bytes, though
// the restore works inside the target.
TEST_F(ArchiveTest, RestoreFromARelativePathShowsTheArchivesSize) {
    backup();
    std::ostringstream drawn;
    dbtools::Progress shown{true, drawn};
    dbtools::restoreVersion("zaloha.tar.zst", "restored", shown);
    EXPECT_EQ(dbfix::treeContent(dir.host("restored").string()), dbfix::treeContent(version().string()));
    const std::string total = dbtools::Progress::size(fs::file_size(archive()));
    EXPECT_NE(drawn.str().find("restore: 0 B/" + total + " (0 %)"), std::string::npos) << drawn.str();
}

TEST_F(ArchiveTest, RestoredMigrationStillReconciles) {
    fs::remove_all(version());
    dbfix::buildOldVersion("C:\\UCTO\\UCTO-D14");
    dbfix::buildTemplates("C:\\DEFA");
    dbfix::migrate("C:\\UCTO\\UCTO-D14", "C:\\UCTO\\UCTO-D15", "C:\\DEFA");
    backup();
    restore(dir.host("restored"));
    const auto r = dbtools::verifyMigration("C:\\UCTO\\UCTO-D14", "C:\\restored", progress, {2016});
    EXPECT_EQ(r.exitStatus(), 0) << dbtools::verifyText(r);
    EXPECT_EQ(r.tables, 1 + 9 + 2 * 17);
}

TEST_F(ArchiveTest, BackupRefusesWhileADictionaryIsInUse) {
    TAdsConnection con;
    con.ConnectPath = "C:\\UCTO\\UCTO-D15\\" + std::string(dbfix::kIco) + "\\ucico.add";
    con.Connect();
    try {
        backup();
        FAIL() << "backup ran while a dictionary was connected";
    } catch (const dbtools::ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("ucico.add is in use"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(archive()));
    con.Disconnect();
    EXPECT_NO_THROW(backup());
}

TEST_F(ArchiveTest, BackupNeverReplacesAnArchiveNorWritesIntoTheVersion) {
    dir.writeFile("zaloha.tar.zst", "older backup");
    EXPECT_THROW(backup(), dbtools::ArchiveError);
    EXPECT_EQ(dir.readFile("zaloha.tar.zst"), "older backup");
    EXPECT_THROW(dbtools::backupVersion(version(), version() / "inside.tar.zst", progress), dbtools::ArchiveError);
    EXPECT_FALSE(fs::exists(version() / "inside.tar.zst"));
}

TEST_F(ArchiveTest, RestoreRefusesANonEmptyTarget) {
    backup();
    dir.writeFile("target/keep.txt", "mine");
    EXPECT_THROW(restore(dir.host("target")), dbtools::ArchiveError);
    EXPECT_EQ(dir.readFile("target/keep.txt"), "mine");
    EXPECT_EQ(dbfix::treeContent(dir.host("target").string()).size(), 1u);
}

TEST_F(ArchiveTest, TarListsTheBackupAndExtractsTheSameTree) {
    backup();
    const std::string listing = dir.host("listing.txt").string();
    ASSERT_EQ(std::system(("tar --zstd -tvf '" + archive().string() + "' > '" + listing + "'").c_str()), 0);
    const std::string listed = dir.readFile("listing.txt");
    EXPECT_NE(listed.find("COMMON/uccom.add"), std::string::npos) << listed;
    EXPECT_NE(listed.find(std::string(dbtools::kManifestName)), std::string::npos) << listed;

    fs::create_directories(dir.host("bytar"));
    ASSERT_EQ(
        std::system(("tar --zstd -xf '" + archive().string() + "' -C '" + dir.host("bytar").string() + "'").c_str()),
        0);
    // sha256sum checks the manifest as it stands; then the tree is the version plus the manifest.
    ASSERT_EQ(std::system(("cd '" + dir.host("bytar").string() + "' && sha256sum --quiet -c SHA256SUMS").c_str()), 0);
    fs::remove(dir.host("bytar") / dbtools::kManifestName);
    EXPECT_EQ(dbfix::treeContent(dir.host("bytar").string()), dbfix::treeContent(version().string()));
}

TEST_F(ArchiveTest, BackupRefusesAFileThatTakesTheManifestsName) {
    dir.writeFile("UCTO/UCTO-D15/SHA256SUMS", "not ours");
    EXPECT_THROW(backup(), dbtools::ArchiveError);
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(dir.host("zaloha.tar.zst.part")));
}

// Damage done to a real backup.
struct Damage {
    const char* name;
    void (*apply)(std::string& bytes);
};

class ArchiveDamageTest : public ArchiveTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(ArchiveDamageTest, RestoreRefusesAndLeavesNothing) {
    backup();
    rewriteArchive(GetParam().apply);
    EXPECT_THROW(restore(dir.host("target")), dbtools::ArchiveError);
    EXPECT_FALSE(fs::exists(dir.host("target")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveDamageTest,
    ::testing::Values(Damage{"TruncatedToHalf", [](std::string& b) { b.resize(b.size() / 2); }},
                      Damage{"LastBytesMissing", [](std::string& b) { b.resize(b.size() - 7); }},
                      Damage{"ByteChangedInside",
                             [](std::string& b) { b[b.size() / 3] = char(b[b.size() / 3] ^ 0x5a); }},
                      Damage{"NotAnArchive", [](std::string& b) { b = "ucto-backup 1\nD COMMON\n"; }},
                      Damage{"Empty", [](std::string& b) { b.clear(); }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Archives made by hand, as a hostile or broken tool would write them.
struct HandEntry {
    HandEntry(std::string p, mode_t t = AE_IFREG, std::string c = "", std::string l = "", bool hl = false)
        : path(std::move(p)), type(t), content(std::move(c)), link(std::move(l)), hardlink(hl) {}
    std::string path;
    mode_t type;
    std::string content;
    std::string link;  // symlink or hardlink target
    bool hardlink;
};

std::string sha256Hex(const std::string& bytes);

void writeTarZst(const fs::path& file, const std::vector<HandEntry>& entries) {
    struct archive* a = archive_write_new();
    archive_write_add_filter_zstd(a);
    archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
    for (const auto& h : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, h.path.c_str());
        archive_entry_set_filetype(e, h.type);
        archive_entry_set_perm(e, 0644);
        if (h.hardlink) archive_entry_set_hardlink(e, h.link.c_str());
        else if (h.type == AE_IFLNK) archive_entry_set_symlink(e, h.link.c_str());
        archive_entry_set_size(e, h.type == AE_IFREG && !h.hardlink ? la_int64_t(h.content.size()) : 0);
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << h.path;
        if (!h.content.empty()) archive_write_data(a, h.content.data(), h.content.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

struct Hostile {
    const char* name;
    std::vector<HandEntry> entries;  // "<outside>" in a path or link stands for a directory beside the target
    const char* message;
};

// A manifest line for a file of the given content.
HandEntry manifest(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string text;
    for (const auto& [path, content] : files) text += sha256Hex(content) + "  " + path + "\n";
    return {"SHA256SUMS", AE_IFREG, text};
}

std::vector<Hostile> hostileCases() {
    const HandEntry dir{"COMMON", AE_IFDIR};
    const HandEntry good{"COMMON/a.txt", AE_IFREG, "ok"};
    const HandEntry goodManifest = manifest({{"COMMON/a.txt", "ok"}});
    return {
        {"AbsolutePath", {dir, good, {"<outside>/evil.txt", AE_IFREG, "x"}, goodManifest}, "is not allowed"},
        {"DotDot", {dir, good, {"../evil.txt", AE_IFREG, "x"}, goodManifest}, "is not allowed"},
        {"DotDotInside", {dir, {"COMMON/../../evil.txt", AE_IFREG, "x"}, goodManifest}, "is not allowed"},
        {"DotComponent", {dir, {"./COMMON/a.txt", AE_IFREG, "ok"}, goodManifest}, "is not allowed"},
        {"SymlinkOut",
         {dir, {"LINK", AE_IFLNK, "", "<outside>"}, {"LINK/evil.txt", AE_IFREG, "x"}, goodManifest},
         "link"},
        {"HardlinkOut", {dir, good, {"COMMON/b.txt", AE_IFREG, "", "<outside>/evil.txt", true}, goodManifest}, "link"},
        {"Fifo", {dir, good, {"COMMON/pipe", AE_IFIFO}, goodManifest}, "special file"},
        {"BadChecksum", {dir, good, manifest({{"COMMON/a.txt", "ko"}})}, "checksum of COMMON/a.txt"},
        {"FileMissingFromManifest",
         {dir, good, {"COMMON/b.txt", AE_IFREG, "more"}, goodManifest},
         "COMMON/b.txt is not in its manifest"},
        {"ManifestListsAMissingFile", {dir, manifest({{"COMMON/a.txt", "ok"}})}, "which it lacks"},
        {"NoManifest", {dir, good}, "without its manifest"},
        {"EntryAfterManifest", {dir, good, goodManifest, {"COMMON/b.txt", AE_IFREG, "late"}}, "follow its manifest"},
        {"FileTwice", {dir, good, good, goodManifest}, "COMMON/a.txt"},
        {"BadManifestLine", {dir, good, {"SHA256SUMS", AE_IFREG, "abc  COMMON/a.txt\n"}}, "bad line in its manifest"},
    };
}

class HostileArchiveTest : public ::testing::TestWithParam<Hostile> {
protected:
    testkit::TestDir dir;
    std::ostringstream quiet;
    dbtools::Progress progress{false, quiet};
};

TEST_P(HostileArchiveTest, RestoreRefusesAndLeavesNothingBehind) {
    const std::string outside = dir.host("outside").string();
    fs::create_directories(outside);
    auto entries = GetParam().entries;
    for (auto& e : entries) {
        for (std::string* text : {&e.path, &e.link})
            if (const auto at = text->find("<outside>"); at != std::string::npos) text->replace(at, 9, outside);
    }
    writeTarZst(dir.host("hostile.tar.zst"), entries);
    try {
        dbtools::restoreVersion(dir.host("hostile.tar.zst"), dir.host("target"), progress);
        FAIL() << "a hostile archive was restored";
    } catch (const dbtools::ArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.host("target")));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(dir.host("evil.txt")));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchiveTest, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, HandMadeArchiveWithAManifestRestores) {
    // The counterpart of the hostile table: the same kind of archive, well formed, is accepted
    // into an existing empty target.
    writeTarZst(dir.host("hand.tar.zst"),
                {{"COMMON", AE_IFDIR}, {"COMMON/a.txt", AE_IFREG, "ok"}, manifest({{"COMMON/a.txt", "ok"}})});
    fs::create_directories(dir.host("empty"));
    const auto s = dbtools::restoreVersion(dir.host("hand.tar.zst"), dir.host("empty"), progress);
    EXPECT_EQ(s.files, 1u);
    EXPECT_EQ(dir.readFile("empty/COMMON/a.txt"), "ok");
    EXPECT_FALSE(fs::exists(dir.host("empty/SHA256SUMS")));
}

std::string sha256Hex(const std::string& bytes) {
    // Independent of the code under test: the coreutils tool.
    static int counter = 0;
    const fs::path tmp =
        fs::temp_directory_path() / ("ucto-sha-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::ofstream(tmp, std::ios::binary) << bytes;
    std::string out(64, '\0');
    FILE* p = ::popen(("sha256sum '" + tmp.string() + "'").c_str(), "r");
    const size_t n = p ? std::fread(out.data(), 1, 64, p) : 0;
    if (p) ::pclose(p);
    fs::remove(tmp);
    EXPECT_EQ(n, 64u);
    return out;
}

}  // namespace
