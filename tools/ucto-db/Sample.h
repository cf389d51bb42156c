#pragma once
// Sample installations for tests, demonstrations and benchmarks: an installation folder
// QUARN\MIRTEK with ucto.ini, DEFA and ucto.exe, and a data directory with one whole data
// version (UCTO-D14 by default, or UCTO-D15 filled directly).
//
// The sample is deterministic for a seed and holds every situation the migration acts on:
//  - every organisation: firms with and without an IBAN, with domestic ("SK..."), foreign,
//    lower-case ("sk...") and bare ("SK") VAT numbers and without one; ucico.ini with
//    lower-case hexadecimal binary values;
//  - organisation 2 (when there are two): an id outside the data-centre municipality table, no
//    Tel and FinKox in ucico.ini, no UpoTh, an empty cis_koe;
//  - every year with journals: groups of another year and of an empty year, groups whose key
//    the year already holds (Dok2 collisions, one needing two steps), a key in both journals;
//  - every year with a budget outline: roz_osu rows whose Id is missing from roz_osn;
//  - every year with invoices: lines of kinds FaV, FaP, DoV, DoP for every kind of partner,
//    with and without VAT, partners known and unknown to the register of firms;
//  - organisation 1, first year: empty fak_evi; organisation 1, third year: empty pok_evi;
//    last organisation, second year: empty kni_zoz; last organisation, last year (from the
//    third on): empty roz_osn;
//  - ucicorok.ini values of DcoPok inside and outside "31".."49", and empty.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sample {

struct SampleOptions {
    int organisations = 3;
    int firstYear = 2014;
    int lastYear = 2017;
    int rows = 0;  // general-journal rows per year; 0: a small default
    std::uint64_t seed = 1;
    int dataVersion = 14;  // 14 or 15
    // Told after each year database is built: how many are built, of how many.
    std::function<void(int built, int total)> yearBuilt;
};

struct SampleSummary {
    std::string installationWin;   // <root>\QUARN\MIRTEK
    std::string dataDirectoryWin;  // <root>\UCTO
    std::string versionDirectoryWin;
    std::vector<std::string> organisations;  // ids in order
    long long journalRows = 0;               // den_uct and den_roz together
};

// Throws std::invalid_argument naming the option when the options make no sample.
void checkOptions(const SampleOptions& options);

// Builds the sample under rootWin (Windows-form path of the future drive C:). ucto.ini names
// the data directory as C:\UCTO. Throws on failure (std::runtime_error, EADSDatabaseError).
SampleSummary buildSample(const std::string& rootWin, const SampleOptions& options);

// The default number of general-journal rows per year when rows is 0.
inline constexpr int kDefaultJournalRows = 48;

}  // namespace sample
