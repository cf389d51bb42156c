// ucto-bench transfer: fReinTable of a table without conversion rules against a hand-written
// SQLite copy loop (a prepared SELECT stepped, a prepared INSERT with typed binds, one
// transaction) between the same old table file and a fresh copy of the same template,
// alternating over --rounds rounds.
//   ucto-bench transfer [--records N] [--rounds N]     (default 1,000,000 records)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Rounds.h"
#include "TransferBenchKit.h"
#include "engine/Collation.h"
#include "uFunkcie.h"

namespace transfer_bench {
namespace {

// A journal-like table of twelve fields; den_uct has no conversion rule.
const std::vector<TAdsFieldDef> kFields = {
    // clang-format off
    {"Dok", TFieldType::ftString, 10, 0},  {"Por", TFieldType::ftInteger, 0, 0},
    {"Dat", TFieldType::ftDate, 0, 0},     {"Uct", TFieldType::ftString, 6, 0},
    {"Str", TFieldType::ftString, 6, 0},   {"Zak", TFieldType::ftString, 10, 0},
    {"Ico", TFieldType::ftString, 8, 0},   {"Pop", TFieldType::ftString, 60, 0},
    {"Mdv", TFieldType::ftBCD, 15, 2},     {"Dal", TFieldType::ftBCD, 15, 2},
    {"Kurz", TFieldType::ftFloat, 0, 0},   {"Poc", TFieldType::ftInteger, 0, 0},
    // clang-format on
};
const std::vector<TAdsIndexDef> kIndexes = {{"DOKPOR", {"Dok", "Por"}, false}};

// Expects den_uct to exist in con's directory with the fields of kFields in that order, since
// fields are addressed by position. Every value is computed from r, so each run of the benchmark
// gets the same data.
void fillOld(TAdsConnection& con, long records) {
    TAdsTable table;
    table.AdsConnection = &con;
    table.TableName = "den_uct";
    table.Open();
    TField* f[12];
    for (int i = 0; i < 12; ++i) f[i] = &table.Fields(i);
    for (long r = 0; r < records; ++r) {
        table.Append();
        // Dok and Por together number the records without repeats: r = 37 gives D3 and 7, r = 40
        // gives D4 and 0.
        f[0]->SetAsString("D" + std::to_string(r / 10));
        f[1]->SetAsInteger(r % 10);
        // The month runs from 01 to 09 and the day from 10 to 19, so every combination is a real
        // date; r = 37 gives 2024-02-17.
        f[2]->SetAsVariant(std::string("2024-0") + char('1' + r % 9) + "-1" + char('0' + r % 10));
        f[3]->SetAsString(std::to_string(311000 + r % 500));
        // Str stays unassigned in every third record and Dal, below, in every second, so the
        // copies also meet fields that were given no value.
        if (r % 3) f[4]->SetAsString("S" + std::to_string(r % 40));
        f[5]->SetAsString("Z" + std::to_string(r % 77));
        f[6]->SetAsString(std::to_string(30000000 + r % 9000));
        // Non-ASCII letters and two trailing blanks make this text less trivial to carry over than
        // the plain codes around it.
        f[7]->SetAsString("Úhrada faktúry č. " + std::to_string(r) + "  ");
        // Runs from 0.00 to 999.99, and Dal below goes in steps of 0.25, so both fit the two
        // decimals of their fields.
        f[8]->SetAsFloat(double(r % 100000) / 100.0);
        if (r % 2) f[9]->SetAsFloat(double(r % 7777) / 4.0);
        f[10]->SetAsFloat(1.0 + double(r % 13) / 1000.0);
        f[11]->SetAsInteger(r);
        table.Post();
    }
    table.Close();
}

// Owns the connection and closes it on every way out, including an exception. Pass it by
// reference, as openPair does: a copy would close the same handle a second time.
struct Sqlite {
    sqlite3* db = nullptr;
    ~Sqlite() { sqlite3_close(db); }
    void exec(const std::string& sql) const {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is SQLite's own allocation, so it is copied into a string before it is
            // freed and the exception thrown.
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + text);
        }
    }
};

// Builds the quoted list "Dok","Por",... from kFields. Using the same list on the INSERT and the
// SELECT side pairs the columns by name, whatever their order in the two files.
std::string columnList() {
    std::string list;
    for (const auto& f : kFields) list += (list.empty() ? "\"" : ",\"") + f.name + "\"";
    return list;
}

// Opens the old table file and attaches a fresh copy of the template as dst.
void openPair(Sqlite& s, const std::filesystem::path& oldAdt, const std::filesystem::path& newAdt) {
    // Without the CREATE flag a missing old file is an error here, instead of becoming a new empty
    // database.
    if (sqlite3_open_v2(oldAdt.c_str(), &s.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + oldAdt.string());
    // SQLite cannot use a column or index whose collation is unknown to the connection, so this
    // has to come before the statements on the tables.
    adsimpl::registerCollation(s.db);
    s.exec("ATTACH DATABASE '" + newAdt.string() + "' AS dst");
    // Set for dst alone, and before the copy begins its transaction, because the journal mode
    // cannot be switched inside one.
    s.exec("PRAGMA dst.journal_mode=DELETE");
}

// The floor of the benchmark: moves the rows one at a time through two prepared statements on one
// connection and returns how many were inserted. The target must be a fresh template copy, since
// rows are only added.
long handWrittenCopy(const std::filesystem::path& oldAdt, const std::filesystem::path& newAdt) {
    Sqlite s;
    openPair(s, oldAdt, newAdt);
    const std::string columns = columnList();
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* insert = nullptr;
    // One transaction around the whole loop, so the cost of a commit is paid once and not for each
    // record.
    s.exec("BEGIN");
    sqlite3_prepare_v2(s.db, ("SELECT " + columns + " FROM main.den_uct").c_str(), -1, &select, nullptr);
    sqlite3_prepare_v2(s.db, ("INSERT INTO dst.den_uct(" + columns + ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?)").c_str(), -1,
                       &insert, nullptr);
    long copied = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        for (int i = 0; i < 12; ++i) {
            // Chooses the bind by the type of the stored value, which in SQLite can differ from
            // row to row in one column. Result columns count from 0 and parameters from 1, hence i
            // + 1.
            switch (sqlite3_column_type(select, i)) {
            case SQLITE_INTEGER: sqlite3_bind_int64(insert, i + 1, sqlite3_column_int64(select, i)); break;
            case SQLITE_FLOAT: sqlite3_bind_double(insert, i + 1, sqlite3_column_double(select, i)); break;
            case SQLITE_TEXT:
                // The text pointer belongs to the select and is good only until its next step;
                // SQLITE_TRANSIENT makes the insert take its own copy.
                sqlite3_bind_text(insert, i + 1, reinterpret_cast<const char*>(sqlite3_column_text(select, i)),
                                  sqlite3_column_bytes(select, i), SQLITE_TRANSIENT);
                break;
            // Null must be bound explicitly: a reset keeps the old bindings, so skipping it would
            // repeat the previous row's value.
            default: sqlite3_bind_null(insert, i + 1); break;
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(s.db));
        // A statement that has been stepped accepts new bindings only after a reset.
        sqlite3_reset(insert);
        ++copied;
    }
    // Both statements are finalized before s goes out of scope, because sqlite3_close refuses a
    // connection that still has open ones.
    sqlite3_finalize(select);
    sqlite3_finalize(insert);
    s.exec("COMMIT");
    return copied;
}

// The clock starts after the files are opened and attached, and the statement commits by itself,
// so the time includes its commit.
double insertSelectSeconds(const std::filesystem::path& oldAdt, const std::filesystem::path& newAdt) {
    Sqlite s;
    openPair(s, oldAdt, newAdt);
    const std::string columns = columnList();
    const auto start = std::chrono::steady_clock::now();
    s.exec("INSERT INTO dst.den_uct(" + columns + ") SELECT " + columns + " FROM main.den_uct");
    return secondsSince(start);
}

int run(int argc, char** argv) {
    int roundCount = 0;
    if (!bench::roundsOption(argc, argv, roundCount)) return 2;
    const long records = bench::optionValue(argc, argv, "records", 1000000);
    // Declared before the connections, so it is destroyed after them.
    bench::ScratchDir drive;
    std::filesystem::create_directories(drive.host() / "DEFA");
    ads::createTable(drive.win("DEFA"), "den_uct", kFields, kIndexes);
    makeDatabase(drive, "OLD", "ucicorok.add");
    makeDatabase(drive, "NEW/ROK-2024", "ucicorok.add");
    TAdsConnection conOld, conNew;
    connect(conOld, drive.win("OLD/ucicorok.add"));
    connect(conNew, drive.win("NEW/ROK-2024/ucicorok.add"));
    ads::createTable(drive.win("OLD"), "den_uct", kFields, kIndexes);

    auto start = std::chrono::steady_clock::now();
    fillOld(conOld, records);
    std::printf("old table: %ld records of 12 fields made in %.2f s\n", records, secondsSince(start));

    // The floor copies the same old file into fresh copies of the same template (made untimed).
    auto freshTemplateCopy = [&](const char* name) {
        std::filesystem::create_directories(drive.host() / name);
        for (const char* ext : {".adt", ".adi"})
            std::filesystem::copy_file(drive.host() / (std::string("DEFA/den_uct") + ext),
                                       drive.host() / (std::string(name) + "/den_uct" + ext),
                                       std::filesystem::copy_options::overwrite_existing);
    };
    // ok gathers failures from both sides over all rounds; failure keeps the text of the last
    // failed fReinTable only.
    bool ok = true;
    std::string failure;
    const bench::Side ours{
        {}, [&] {
            TAdsTable tabOld, tabNew;
            int srcRec = 0, desRec = 0;
            std::string msg;
            const auto began = std::chrono::steady_clock::now();
            const bool done = fReinTable(drive.win("DEFA"), conNew.DatabaseDirectory(), conOld, tabOld, "den_uct",
                                         conNew, tabNew, "den_uct", "i", srcRec, desRec, msg, TLookupConnections{});
            const double seconds = secondsSince(began);
            // A successful return is not enough: a wrong record count would make the speeds
            // incomparable.
            if (!done || desRec != records) {
                ok = false;
                failure = std::to_string(desRec) + " of " + std::to_string(records) + " records: " + msg;
            }
            return seconds;
        }};
    // The fresh copy is made outside the timed part. Without it the rows of earlier rounds would
    // stay in the target, and the count check would not notice, as it sees only the rows of its
    // own round.
    const bench::Side floor{
        [&] { freshTemplateCopy("BASE"); },
        [&] {
            long copied = 0;
            const double seconds = bench::timeIt(
                [&] { copied = handWrittenCopy(drive.host() / "OLD/den_uct.adt", drive.host() / "BASE/den_uct.adt"); });
            if (copied != records) ok = false;
            return seconds;
        }};
    // speedRatio turns the comparison into speeds, so higher is better: 10 s against a floor of 4
    // s gives 0.40, just enough for the verdict below.
    const bench::Rounds rounds = bench::alternate(roundCount, ours, floor, bench::speedRatio);
    conOld.Disconnect();
    conNew.Disconnect();
    // The reference runs once, after the rounds and into its own copy, and has no part in the
    // verdict.
    freshTemplateCopy("REF");
    const double referenceSeconds =
        insertSelectSeconds(drive.host() / "OLD/den_uct.adt", drive.host() / "REF/den_uct.adt");

    if (!failure.empty()) std::printf("fReinTable failed (%s)\n", failure.c_str());
    const double oursSeconds = rounds.medianOurs(), baseSeconds = rounds.medianFloor();
    std::printf("fReinTable (template copy, checks, record loop):  %8.0f records/s  (median %.2f s)\n",
                records / oursSeconds, oursSeconds);
    std::printf("hand-written prepared SQLite copy loop:           %8.0f records/s  (median %.2f s)\n",
                records / baseSeconds, baseSeconds);
    std::printf("reference: INSERT ... SELECT with a column list:  %8.0f records/s  (%.2f s)\n",
                records / referenceSeconds, referenceSeconds);
    bench::verdict("transfer", rounds, ">=", 0.40, std::nullopt, !ok);
    return 0;
}

}  // namespace
}  // namespace transfer_bench

static const bench::Register registration("transfer",
                                          "fReinTable of a table without rules vs a hand-written SQLite copy loop",
                                          {bench::number("records", "records to transfer (default 1000000)")},
                                          transfer_bench::run);
