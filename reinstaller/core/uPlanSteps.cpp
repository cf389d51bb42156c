/*
 * Lists in order the steps that fill the common, organisation and year databases, and works out
 * the last year to handle. A plan only describes each step and hands it to the caller's runner,
 * which returns a count. The year plan uses some counts to choose its next steps, so the runner
 * must finish a step before returning.
 */
#include "reinstaller/uPlanSteps.h"

#include <algorithm>
#include <cctype>

namespace reinstaller {

namespace {

constexpr int kYearIfUnknown = 2016;
constexpr int kLastYearAtLeast = 2017;

TPlanStep transfer(const char* table, TPlanSource source = TPlanSource::OwnDatabase) {
    return {TPlanStepKind::Transfer, table, table, "i", source, false};
}

TPlanStep fromTemplate(const char* table, bool insteadOfTransfer = false,
                       TPlanSource source = TPlanSource::OwnDatabase) {
    // The last field marks a template that stands in for a transfer, unlike one planned from the
    // start.
    return {TPlanStepKind::Template, table, table, "i", source, insteadOfTransfer};
}

// A transfer when the table before brought records, else the template in its place.
int transferOrTemplate(bool transferIt, const char* table, const TPlanStepRunner& run,
                       TPlanSource source = TPlanSource::OwnDatabase) {
    return run(transferIt ? transfer(table, source) : fromTemplate(table, true, source));
}

}  // namespace

// Gives the year after the current one, but at least 2017: "2024" gives 2025, "2010" gives 2017,
// and empty or non-numeric text falls back to 2016, so also 2017.
int fLastYear(const std::string& currentYearText) {
    int year = kYearIfUnknown;
    // At most six digits keep std::stoi within the range of int.
    const bool numeric = !currentYearText.empty() && currentYearText.size() <= 6 &&
                         std::all_of(currentYearText.begin(), currentYearText.end(),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (numeric) year = std::stoi(currentYearText);
    return std::max(year + 1, kLastYearAtLeast);
}

void pCommonPlan(const TPlanStepRunner& Run) {
    Run(transfer("cis_ban"));
    for (const char* table : {"cis_zau", "roz_dru", "roz_eko", "roz_fun", "roz_odd", "roz_ria", "roz_zdr"})
        Run(fromTemplate(table));
    Run({TPlanStepKind::TemplateFile, "akt_cis", "akt_cis", "inf"});
    Run(fromTemplate("ram_uct"));
}

void pOrganisationPlan(const TPlanStepRunner& Run) {
    Run({TPlanStepKind::Settings, "ucico", "ucico", "ini"});
    Run(transfer("cis_fir"));
    Run({TPlanStepKind::Transfer, "cis_fir", "cis_fiu", "i"});  // the new cis_fiu is filled from cis_fir
    Run({TPlanStepKind::Transfer, "cis_ima", "cis_ima", "m"});  // a memo file, no index file
    for (const char* table : {"cis_obd", "cis_str", "cis_uct", "com_use", "rox_osn", "roz_kap"}) Run(transfer(table));
    Run({TPlanStepKind::OldFile, "fin_kon", "fin_kon", "txt"});
    Run({TPlanStepKind::OldFile, "zos_def", "zos_def", "ini"});
    Run(fromTemplate("dco_log"));
}

// Which of the dependent tables are transferred and which come empty from their templates
// depends on whether the table before them brought any records.
void pYearPlan(int Year, const TPlanStepRunner& Run) {
    Run({TPlanStepKind::Settings, "ucicorok", "ucicorok", "ini"});
    Run(transfer("uct_osn"));
    const int outline = Run(transfer("roz_osn"));
    transferOrTemplate(outline >= 1, "roz_osu", Run);
    const int books = Run(transfer("kni_zoz"));
    if (books >= 1) {
        for (const char* table : {"den_uct", "den_roz", "den_ucm", "den_rom"}) Run(transfer(table));
        // This one count decides both fak_poh and fak_roz; neither depends on the other.
        const int invoices = Run(transfer("fak_evi"));
        transferOrTemplate(invoices >= 1, "fak_poh", Run);
        transferOrTemplate(invoices >= 1, "fak_roz", Run);
        const int cash = Run(transfer("pok_evi"));
        transferOrTemplate(cash >= 1, "pok_poh", Run);
    } else {
        // Without kni_zoz records the same nine tables come from templates, in the same order, so
        // a year has equally many steps either way and the fixed per-year share of the progress
        // maximum in Execute holds.
        for (const char* table :
             {"den_uct", "den_roz", "den_ucm", "den_rom", "fak_evi", "fak_poh", "fak_roz", "pok_evi", "pok_poh"})
            Run(fromTemplate(table, true));
    }
    Run(transfer("roz_pro"));
    Run(transfer("cis_dan"));
    if (Year >= 2016) {
        // From 2016 on the year database keeps the cost centres that the organisation kept before.
        const int centres = Run(transfer("cis_koe", TPlanSource::OldOrganisation));
        transferOrTemplate(centres >= 1, "cis_kop", Run, TPlanSource::OldOrganisation);
    } else {
        Run(fromTemplate("cis_koe"));
        Run(fromTemplate("cis_kop"));
    }
    Run(fromTemplate("dco_pre"));
    Run(fromTemplate("dco_uhr"));
    // Maintenance repairs the year's journals, so it must follow the steps that fill them.
    Run({TPlanStepKind::Maintenance, "", "", ""});
}

}  // namespace reinstaller
