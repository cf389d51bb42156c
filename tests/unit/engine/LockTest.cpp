// Exclusive tables and the connected dictionary as other processes see them.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EngineFixture.h"
#include "platform/FileSystem.h"

using namespace enginetest;

namespace {

// Checks who may open a table or a dictionary while somebody else holds it, using real child
// processes, a second table object and a plain flock. SetUp makes one dictionary and the table
// cis_ban; the tests then hold the table or dictionary in one place, expect TableLocked in
// another, release it and expect the open to succeed. Two tests hold the table in a child made by
// holdTableInChild, whose two pipes set the order: the child reports first, the parent then tests,
// and closing the parent's end lets the child finish.
class LockTest : public EngineTest {
protected:
    std::string add;
    void SetUp() override {
        add = makeDictionary("DB", "uccom");
        ads::createTable(dir.win("DB"), "cis_ban", {chr("Kod", 4)}, {});
    }

    // A child process that connects, opens cis_ban exclusively, reports through the pipe and
    // waits until the parent closes its end.
    pid_t holdTableInChild(int& toChild, int& fromChild) {
        // The pipe up carries the child's one-byte report to the parent; nothing is written to
        // down, whose closing is the signal.
        int up[2], down[2];
        EXPECT_EQ(pipe(up), 0);
        EXPECT_EQ(pipe(down), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(up[0]);
            // The child must drop its own copy of the write end, or its read below would not see
            // the end of the pipe after the parent closes.
            close(down[1]);
            // The byte stays 'e' if connecting or opening throws, so the parent gets an answer
            // either way and its check for 'o' fails instead of waiting.
            char c = 'e';
            TAdsConnection con;
            TAdsTable t;
            try {
                con.ConnectPath = add;
                con.Connect();
                t.AdsConnection = &con;
                t.TableName = "cis_ban";
                t.Open();
                c = 'o';
            } catch (...) {}
            if (write(up[1], &c, 1) != 1) _exit(2);
            if (read(down[0], &c, 1) < 0) _exit(3);  // returns 0 when the parent closes
            // Ends the child without running destructors or the rest of the test program it
            // inherited; the system closes its descriptors, and the locks go with them.
            _exit(0);
        }
        // With this copy closed, a child that dies before reporting gives the parent a read of 0
        // rather than an endless wait.
        close(up[1]);
        close(down[0]);
        toChild = down[1];
        fromChild = up[0];
        return pid;
    }
};

TEST_F(LockTest, ATableOpenInAnotherProcessCannotBeOpenedAndShowsAsInUse) {
    int toChild, fromChild;
    pid_t pid = holdTableInChild(toChild, fromChild);
    char c = 0;
    ASSERT_EQ(read(fromChild, &c, 1), 1);
    ASSERT_EQ(c, 'o');

    EXPECT_TRUE(plat::isFileInUse(dir.win("DB") + "\\cis_ban.adt"));
    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_ban";
    auto e = expectDbError([&] { t.Open(); });
    EXPECT_EQ(e.ACEErrorCode, adscode::TableLocked);
    EXPECT_NE(std::string(e.what()).find("cis_ban"), std::string::npos);

    // The order matters: closing the pipe lets the child exit, and waitpid returns once it has, so
    // the open below cannot meet a lock still held.
    close(toChild);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fromChild);
    EXPECT_NO_THROW(t.Open());
    EXPECT_TRUE(t.Active());
}

TEST_F(LockTest, ASecondExclusiveOpenInTheSameProgramIsRefusedUntilTheFirstCloses) {
    auto con = connect(add);
    TAdsTable a, b;
    a.AdsConnection = b.AdsConnection = con.get();
    a.TableName = b.TableName = "cis_ban";
    a.Open();
    EXPECT_EQ(expectDbError([&] { b.Open(); }).ACEErrorCode, adscode::TableLocked);
    a.Close();
    EXPECT_NO_THROW(b.Open());
    b.Close();
    EXPECT_FALSE(plat::isFileInUse(dir.win("DB") + "\\cis_ban.adt"));
}

TEST_F(LockTest, AClosedTableIsFreeForAnotherProcessWhoseRecordsTheNextOpenReads) {
    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_ban";
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    t.Close();  // the connection stays: so may the table's attachment, but not its lock
    EXPECT_FALSE(plat::isFileInUse(dir.win("DB") + "\\cis_ban.adt"));

    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 1;
        try {
            TAdsConnection other;
            other.ConnectPath = add;
            other.Connect();
            TAdsTable mine;
            mine.AdsConnection = &other;
            mine.TableName = "cis_ban";
            mine.Open();
            mine.Append();
            mine.FieldByName("Kod").SetAsString("B1");
            mine.Post();
            mine.Close();
            rc = 0;
        } catch (...) {}
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process could not open the closed table";
    t.Open();
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("Kod").AsString(), "B1  ");
    EXPECT_TRUE(plat::isFileInUse(dir.win("DB") + "\\cis_ban.adt")) << "the next open locks it again";
}

TEST_F(LockTest, AChildMadeByForkLocksWithDescriptorsOfItsOwn) {
    auto con = connect(add);
    TAdsTable t;
    t.AdsConnection = con.get();
    t.TableName = "cis_ban";
    t.Open();
    t.Close();  // the attachment keeps the file's descriptor, unlocked

    int toChild, fromChild;
    const pid_t pid = holdTableInChild(toChild, fromChild);
    char c = 0;
    ASSERT_EQ(read(fromChild, &c, 1), 1);
    ASSERT_EQ(c, 'o');
    EXPECT_EQ(expectDbError([&] { t.Open(); }).ACEErrorCode, adscode::TableLocked)
        << "the child's exclusive open must not be this process's";
    close(toChild);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fromChild);
    EXPECT_NO_THROW(t.Open());
}

TEST_F(LockTest, ConnectedDictionaryIsInUseUntilDisconnect) {
    const std::string addPath = add;
    EXPECT_FALSE(plat::isFileInUse(addPath));
    auto con = connect(add);
    EXPECT_TRUE(plat::isFileInUse(addPath));
    con->Disconnect();
    EXPECT_FALSE(plat::isFileInUse(addPath));
}

TEST_F(LockTest, ADictionaryHeldExclusivelyElsewhereRefusesToConnect) {
    // flock belongs to the open file, not to the process, so this separate open conflicts with the
    // connection's even within one program.
    int fd = open(dir.host("DB/uccom.add").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    TAdsConnection con;
    con.ConnectPath = add;
    auto e = expectDbError([&] { con.Connect(); });
    EXPECT_EQ(e.ACEErrorCode, adscode::TableLocked);
    EXPECT_FALSE(con.IsConnected());
    // Closing the only descriptor drops the lock, and the same connection object can then connect
    // after its refusal.
    close(fd);
    EXPECT_NO_THROW(con.Connect());
}

}  // namespace
