// A process killed while it commits a script that changes two table files: afterwards both
// files show the script's effect or neither, never one of them alone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "ConnectionImpl.h"
#include "EngineFixture.h"

using namespace enginetest;

namespace {

// Kills a child process while it writes, then connects anew in the parent and checks what the
// tables hold. SetUp fills ca and cb with 300 rows at V = 0; the child of the first test keeps
// adding 1 to all rows of both in one transaction, so unequal values reveal a half commit. The
// child of the second test appends numbered rows in groups, and the survivors must form an
// unbroken run of whole groups. A byte through a pipe says when the child may be killed, and the
// parent connects after waitpid has confirmed its end.
class CrashTest : public EngineTest {
protected:
    std::string add;
    void SetUp() override {
        add = makeDictionary("DB", "uccom");
        auto con = connect(add);
        for (const char* name : {"ca", "cb"}) {
            ads::createTable(dir.win("DB"), name, {chr("Kod", 4), fld("V", TFieldType::ftInteger)},
                             {{"KOD", {"Kod"}, true}});
            TAdsTable t;
            t.AdsConnection = con.get();
            t.TableName = name;
            t.Open();
            for (int i = 0; i < 300; ++i) appendRows(t, {{std::to_string(i), "0"}});
        }
    }

    // Runs the two-table script until killed; reports once it is connected.
    [[noreturn]] void scriptLoop(int ready) {
        // No exception may leave the child, or it would go on running the parent's tests. _exit
        // ends it with a code instead, which the parent sees as an end without a signal.
        try {
            TAdsConnection con;
            con.ConnectPath = add;
            con.Connect();
            char c = 'r';
            if (write(ready, &c, 1) != 1) _exit(2);
            for (;;) {
                TAdsQuery q(con);
                q.SQL = {"BEGIN TRANSACTION;",
                         "TRY",
                         "  UPDATE ca SET V = V + 1;",
                         "  UPDATE cb SET V = V + 1;",
                         "  COMMIT WORK;",
                         "CATCH ALL",
                         "  ROLLBACK WORK;",
                         "  RAISE;",
                         "END;"};
                q.ExecSQL();
            }
        } catch (...) {
            _exit(3);
        }
    }

    std::pair<std::int64_t, std::int64_t> minMax(TAdsConnection& con, const std::string& table) {
        TAdsQuery q(con);
        q.SQL = {"SELECT Min(V) AS \"Lo\", Max(V) AS \"Hi\" FROM " + table};
        q.Open();
        return {q.FieldByName("Lo").AsInteger(), q.FieldByName("Hi").AsInteger()};
    }
};

TEST_F(CrashTest, KilledDuringCommitsLeavesBothTablesAtTheSameStep) {
    // The fixed seed repeats the same delays, 20 to just under 80 ms in the first five rounds;
    // where the kill lands in a commit still varies.
    std::mt19937 rng(12345);
    std::int64_t last = 0;
    for (int round = 0; round < 6; ++round) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(p[0]);
            scriptLoop(p[1]);
        }
        // With the parent's write end closed, a child that dies before reporting makes read return
        // 0 instead of blocking forever.
        close(p[1]);
        char c = 0;
        ASSERT_EQ(read(p[0], &c, 1), 1);
        close(p[0]);
        // The last round runs long enough for commits to happen even on a slow disk.
        usleep(useconds_t(round == 5 ? 300000 : 20000 + rng() % 60000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;

        auto con = connect(add);  // a hot journal left by the kill is rolled back here
        auto a = minMax(*con, "ca");
        auto b = minMax(*con, "cb");
        EXPECT_EQ(a.first, a.second) << "round " << round;
        EXPECT_EQ(a, b) << "round " << round;
        // The tables are not reset between rounds, so V may stay or grow but a committed step must
        // not disappear.
        EXPECT_GE(a.first, last);
        last = a.first;
    }
    EXPECT_GT(last, 0) << "the scripts committed at all";
}

TEST_F(CrashTest, KilledWhileAppendingLosesOnlyTheUncommittedTail) {
    ads::createTable(dir.win("DB"), "cc", {fld("N", TFieldType::ftInteger), fld("D", TFieldType::ftInteger)}, {});
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        try {
            // Groups of 100 records. The 60 s limit is far longer than the child lives, so the
            // count alone ends a group, which the check for multiples of 100 relies on.
            adsimpl::setCommitInterval(100, std::chrono::milliseconds(60000));
            TAdsConnection con;
            con.ConnectPath = add;
            con.Connect();
            TAdsTable t;
            t.AdsConnection = &con;
            t.TableName = "cc";
            t.Open();
            char c = 'r';
            for (std::int64_t i = 0;; ++i) {
                t.Append();
                t.FieldByName("N").SetAsInteger(i);
                t.FieldByName("D").SetAsInteger(2 * i);
                t.Post();
                // At i = 350 there are 351 records posted: three full groups and 51 still open,
                // hence the lower bound of 300 below.
                if (i == 350 && write(p[1], &c, 1) != 1) _exit(2);
            }
        } catch (...) {
            _exit(3);
        }
    }
    close(p[1]);
    char c = 0;
    ASSERT_EQ(read(p[0], &c, 1), 1);
    close(p[0]);
    usleep(30000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cc";
    t.Open();
    std::int64_t expected = 0;
    for (; !t.Eof(); t.Next(), ++expected) {
        ASSERT_EQ(t.FieldByName("N").AsInteger(), expected);
        // D is twice N, so a record with just one of its fields stored would be noticed.
        ASSERT_EQ(t.FieldByName("D").AsInteger(), 2 * expected);
    }
    EXPECT_GE(expected, 300) << "what was committed before the kill is there";
    EXPECT_EQ(expected % 100, 0) << "only whole commits survive";
}

}  // namespace
