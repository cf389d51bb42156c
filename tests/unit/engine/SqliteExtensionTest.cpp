// The loadable extension ucto_sqlite in the stock sqlite3 shell: a table file made by the engine
// compares and sorts there exactly as the engine's own query does.
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "EngineFixture.h"

using namespace enginetest;

namespace {

// The tests check that the stock sqlite3 program, once the extension is loaded, gives the same
// rows in the same order as the engine. The fixture fills a table through the engine; engineRows
// then runs a query in this process, and runShell runs the same text in a child process on the
// same file. Both cut trailing blanks, so the padding of fixed-width fields cannot make a
// difference. A last test leaves the extension out and expects the sort to fail.
struct ShellResult {
    // Holds the raw waitpid status, which is 0 only for a normal exit with code 0; the -1 stays
    // when no pipe could be made.
    int status = -1;
    std::vector<std::string> lines;  // standard output and error, trailing blanks cut
};

// Runs sqlite3 on a file with optional extension; SQL goes as the last argument.
ShellResult runShell(const std::string& file, const std::string& extension, const std::string& sql) {
    // With -bail the shell stops at the first error, such as a failed load.
    std::vector<std::string> args = {"sqlite3", "-batch", "-bail"};
    // No command shell splits the arguments, so ".load" and its path travel as one string; -cmd
    // runs it before the SQL.
    if (!extension.empty()) args.insert(args.end(), {"-cmd", ".load " + extension});
    args.insert(args.end(), {file, sql});
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        // Errors go into the same pipe, so a failed query's message ends up in lines.
        dup2(out[1], 2);
        close(out[0]);
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must stay unchanged until execvp.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("sqlite3", argv.data());
        // Reached only if execvp fails; _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    // While the parent holds the write end open, read would never report the end of the output.
    close(out[1]);
    std::string text;
    char buf[4096];
    // The output is drained before waitpid, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    ShellResult r;
    waitpid(pid, &r.status, 0);
    std::istringstream in(text);
    // For a line of blanks find_last_not_of gives npos, and npos + 1 is 0, so the line becomes
    // empty.
    for (std::string line; std::getline(in, line);) r.lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    return r;
}

class SqliteExtension : public EngineTest {
protected:
    std::string hostAdt;
    std::unique_ptr<TAdsConnection> con;

    void SetUp() override {
        const std::string add = makeDictionary("DB", "ucico");
        ads::createTable(dir.win("DB"), "cis_fir", {chr("Ico", 8), chr("Naz", 20)}, {{"NAZ", {"Naz"}, false}});
        hostAdt = dir.host("DB/cis_fir.adt").string();
        con = connect(add);
        TAdsTable t;
        t.AdsConnection = con.get();
        t.TableName = "cis_fir";
        t.Open();
        // The names mix accented letters, "ch", both letter cases and trailing blanks, where plain
        // byte order would differ from the Slovak one.
        appendRows(t, {{"111", "hrach"},
                       {"222", "chlieb"},
                       {"333", "čaj"},
                       {"111", "cukor"},
                       {"444", "Ďalej"},
                       {"555", "dom"},
                       {"111", "zebra"},
                       {"666", "žaba"},
                       {"777", "h"},
                       {"888", "ab  "},
                       {"999", "Ab"}});
        t.Close();
    }

    std::vector<std::string> engineRows(const std::string& sql) {
        TAdsQuery q(*con);
        q.SQL = {sql};
        q.Open();
        std::vector<std::string> out;
        for (; !q.Eof(); q.Next()) {
            const std::string v = q.Fields(0).AsString();
            out.push_back(v.substr(0, v.find_last_not_of(' ') + 1));
        }
        return out;
    }
};

TEST_F(SqliteExtension, ShellComparesAndSortsAsTheEngine) {
    const std::string queries[] = {
        "SELECT Naz FROM cis_fir ORDER BY Naz",
        "SELECT Naz FROM cis_fir WHERE Ico='111     ' ORDER BY Naz DESC",
        "SELECT Naz FROM cis_fir WHERE Naz='ab' OR Naz>='hrach  ' ORDER BY Naz",
        "SELECT Ico FROM cis_fir WHERE Naz BETWEEN 'c' AND 'dom' ORDER BY Naz",
    };
    for (const auto& sql : queries) {
        const auto expected = engineRows(sql);
        // Two empty results would be equal and prove nothing.
        ASSERT_FALSE(expected.empty()) << sql;
        const auto shell = runShell(hostAdt, UCTO_SQLITE_EXTENSION, sql);
        EXPECT_EQ(shell.status, 0) << sql;
        EXPECT_EQ(shell.lines, expected) << sql;
    }
    // The Slovak order itself, not merely the same mistake twice.
    EXPECT_EQ(engineRows(queries[0]), (std::vector<std::string>{"ab", "Ab", "cukor", "čaj", "Ďalej", "dom", "h",
                                                                "hrach", "chlieb", "zebra", "žaba"}));
}

TEST_F(SqliteExtension, WithoutItTheShellCannotSortTheTable) {
    const auto shell = runShell(hostAdt, "", "SELECT Naz FROM cis_fir ORDER BY Naz");
    EXPECT_NE(shell.status, 0);
    ASSERT_FALSE(shell.lines.empty());
    EXPECT_NE(shell.lines.back().find("no such collation sequence: ucto_sk"), std::string::npos) << shell.lines.back();
}

}  // namespace
