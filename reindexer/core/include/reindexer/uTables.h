#pragma once
// The fixed plan of a reindex run: the tables of each kind of database, in the order they are
// visited, and the length of the progress bar that follows from it.
#include <array>
#include <string_view>

namespace reindexer {

inline constexpr std::array<std::string_view, 9> cTabCom = {"cis_ban", "cis_zau", "ram_uct", "roz_dru", "roz_eko",
                                                            "roz_fun", "roz_odd", "roz_ria", "roz_zdr"};

inline constexpr std::array<std::string_view, 10> cTabIco = {"cis_fir", "cis_fiu", "cis_ima", "cis_obd", "cis_str",
                                                             "cis_uct", "com_use", "rox_osn", "roz_kap", "dco_log"};

inline constexpr std::array<std::string_view, 19> cTabRok = {
    "cis_dan", "cis_koe", "cis_kop", "den_rom", "den_roz", "den_ucm", "den_uct", "fak_evi", "fak_poh", "fak_roz",
    "kni_zoz", "pok_evi", "pok_poh", "roz_osn", "roz_osu", "roz_pro", "uct_osn", "dco_pre", "dco_uhr"};

// Which companion file the table check restores and tests for presence: cis_ima is known by
// its memo file, every other table by its index file.
inline constexpr std::string_view fAdiAdm(std::string_view TabNaz) { return TabNaz == "cis_ima" ? "adm" : "adi"; }

// One step per connection, per table and per disconnection of every database.
inline constexpr int fGaugeMax(int IcoCount, int RokCount) {
    return static_cast<int>(cTabIco.size() + 2) * IcoCount + static_cast<int>(cTabRok.size() + 2) * RokCount +
           static_cast<int>(cTabCom.size() + 2);
}
static_assert(fGaugeMax(1, 2) == 65);

}  // namespace reindexer
