// Desktop entries of an installation: quoting of the Exec key, one file name per installation
// even where folders share a name, and entries desktop-file-validate accepts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "DesktopEntry.h"
#include "kit/TestDir.h"

namespace fs = std::filesystem;

namespace {

TEST(DesktopEntry, ExecArgumentsQuotedAndEscaped) {
    struct Case {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"/usr/lib/ucto-maintenance/reinstaller", "/usr/lib/ucto-maintenance/reinstaller"},
        {"UCTO_INSTALLATION=/srv/ucto/office 1/QUARN/MIRTEK", "\"UCTO_INSTALLATION=/srv/ucto/office 1/QUARN/MIRTEK\""},
        {"/srv/100%/x", "/srv/100%%/x"},
        {"/srv/a$b", "\"/srv/a\\\\$b\""},        // \$ inside quotes, its backslash escaped again
        {"/srv/a\"b", "\"/srv/a\\\\\"b\""},      // the same for a double quote
        {"/srv/a\\b", "\"/srv/a\\\\\\\\b\""},    // a backslash: four in the file
        {"/srv/kancelária", "/srv/kancelária"},  // UTF-8 as it is
        {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(dbtools::desktopExecArgument(c.argument), c.quoted) << c.argument;
}

TEST(DesktopEntry, OneNamePerInstallation) {
    const auto a = dbtools::desktopEntries("/srv/ucto/office1/QUARN/MIRTEK", "/usr/lib/ucto-maintenance");
    const auto b = dbtools::desktopEntries("/srv/other/office1/QUARN/MIRTEK", "/usr/lib/ucto-maintenance");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NE(a[0].fileName, a[1].fileName);
    EXPECT_NE(a[0].fileName, b[0].fileName);
    EXPECT_EQ(a[0].fileName.rfind("ucto-office1-", 0), 0u) << a[0].fileName;
    EXPECT_NE(a[0].text.find("Name=Účtovníctvo - Reinštalácia údajov (office1)\n"), std::string::npos) << a[0].text;
    EXPECT_NE(a[1].text.find("Exec=env UCTO_INSTALLATION=/srv/ucto/office1/QUARN/MIRTEK "
                             "/usr/lib/ucto-maintenance/reindexer\n"),
              std::string::npos)
        << a[1].text;
    // The same installation named again gets the same files, which replace the old ones.
    EXPECT_EQ(dbtools::desktopEntries("/srv/ucto/office1/QUARN/MIRTEK", "/usr/lib/ucto-maintenance")[0].fileName,
              a[0].fileName);
}

TEST(DesktopEntry, EntriesValidate) {
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed (scripts/install-deps.sh)";
    testkit::TestDir dir;
    for (const char* installation : {"/srv/ucto/office1/QUARN/MIRTEK", "/srv/ucto/kancelária 2/QUARN/MIRTEK",
                                     "/srv/ucto/a\"b$c%d\\e/QUARN/MIRTEK"}) {
        for (const auto& e : dbtools::desktopEntries(installation, "/usr/lib/ucto-maintenance")) {
            std::ofstream(dir.host(e.fileName), std::ios::binary) << e.text;
            const std::string cmd = "desktop-file-validate '" + dir.host(e.fileName).string() + "' >'" +
                                    dir.host("out.txt").string() + "' 2>&1";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << installation << "\n" << e.text << dir.readFile("out.txt");
        }
    }
}

}  // namespace
