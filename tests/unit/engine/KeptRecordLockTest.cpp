// Closing any descriptor of a file drops every POSIX record lock the process holds on it, and
// SQLite keeps its transaction locks as such record locks. So a second connection of the same
// process that opens a table (its header check, its in-use hold) must not close a descriptor of
// that table while the first one holds uncommitted writes on it: another process would then see
// the table free and could write into the transaction.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EngineFixture.h"

using namespace enginetest;

namespace {

// Whether another process sees a write lock on SQLite's reserved byte of the file.
bool anotherProcessSeesReservedLock(const std::string& hostPath) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(hostPath.c_str(), O_RDONLY);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0x40000001;  // the reserved byte, right after the pending byte
        probe.l_len = 1;
        const bool locked = fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        _exit(locked ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class KeptRecordLock : public EngineTest {};

TEST_F(KeptRecordLock, PendingTableWritesKeepTheirLockWhileAnotherConnectionOpensTheTable) {
    const std::string add = makeDictionary("DB", "ucico");
    ads::createTable(dir.win("DB"), "cis_x", {chr("Kod", 4)}, {{"KOD", {"Kod"}, false}});
    const std::string adt = dir.host("DB/cis_x.adt").string();

    // Appended records stay in an open write transaction until something commits them.
    auto writer = connect(add);
    TAdsTable t;
    t.AdsConnection = writer.get();
    t.TableName = "cis_x";
    t.Open();
    appendRows(t, {{"1"}, {"2"}});
    ASSERT_TRUE(anotherProcessSeesReservedLock(adt)) << "the writes hold no lock to lose";

    // A second connection of this process: its dictionary, the table's header check and hold.
    auto reader = connect(add);
    {
        TAdsQuery q(*reader);
        q.SQL = {"SELECT COUNT(*) FROM cis_x"};
        q.Open();
        q.Close();
    }
    EXPECT_TRUE(anotherProcessSeesReservedLock(adt));
    reader->Disconnect();
    EXPECT_TRUE(anotherProcessSeesReservedLock(adt));

    t.Close();
    writer->Disconnect();
    EXPECT_FALSE(anotherProcessSeesReservedLock(adt));
}

}  // namespace
