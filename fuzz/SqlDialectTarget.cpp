// The SQL dialect translator on arbitrary statement texts: it translates or refuses with the
// engine's syntax error, and never pastes a parameter's name into the text as a value.
#include "FuzzTargets.h"

#include "SqlDialect.h"
#include "engine/AdsEngine.h"

namespace fuzz {

// A syntax error from the engine is an accepted outcome; any other exception leaves this function
// and counts as a fault.
void sqlDialect(const std::uint8_t* data, std::size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    // Answers every table name without a database. The text is built from the name's length, not
    // the name: "den_uct" becomes "t_7", or "t_l_7" with a link, so no table name from the input
    // reaches the output this way.
    const adsimpl::TableResolver resolve = [](const std::string& link, const std::string& name, bool& isView) {
        if (name == "wDen_UR") {
            isView = true;
            return std::string("(SELECT 1 AS a)");
        }
        isView = false;
        return std::string("\"t_") + (link.empty() ? "" : "l_") + std::to_string(name.size()) + "\"";
    };
    try {
        (void)adsimpl::tokenize(sql);
        // Reached only when tokenize has accepted the text.
        const auto names = adsimpl::parameterNames(sql);
        for (const auto& n : names) require(!n.empty(), "an empty parameter name");
        const auto t = adsimpl::translate(sql, resolve);
        require(t.hasCatch || t.onError.empty(), "error statements without a CATCH part");
    } catch (const EADSDatabaseError& e) {
        // PropertyBroken is a std::logic_error, so raising it here passes on to the caller.
        require(e.ACEErrorCode == adscode::SqlSyntax, "a refusal with another code than a syntax error");
    }
}

// The third seed has a CATCH part, and the last one takes the resolver's view branch through
// wDen_UR.
std::vector<std::string> sqlDialectSeeds() {
    return {
        "SELECT TOP 1 Rok FROM den_uct WHERE Rok<>:ARok AND ISNULL(Doklad,'') = '' ORDER BY Rok",
        "UPDATE den_uct SET Rok=:ARok WHERE Rok=:oRok",
        "BEGIN TRANSACTION; TRY UPDATE den_roz SET Rok=:r WHERE Rok=:o; COMMIT WORK; "
        "CATCH ALL ROLLBACK WORK; RAISE; END;",
        "SELECT a.Ico, LinkIco.cis_fir.bIba FROM cis_fir a, LinkIco.cis_fir WHERE a.Ico = \"x\" AND [b c] = 'it''s'",
        "SELECT COUNT(*) FROM wDen_UR WHERE IIF(x IS NULL, 1, 2) = 1",
    };
}

}  // namespace fuzz
