#pragma once
// The conversion rules of the table transfer from data version 1.4 to 1.5, as data: one table
// keyed by table and field (uFunkcie_Rules.cpp). fReinTable works out once per table which rule
// each field follows; everything without a rule is taken over by name.
#include <exception>
#include <string>

// Whether a rule is keyed by the old table's name or by the new one's (cis_fir goes into both
// cis_fir and cis_fiu, and only the new name tells the two transfers apart).
enum class TRuleKey { OldTable, NewTable };

enum class TRuleKind {
    RecordFilter,  // leaves some old records out
    Recomputed,    // a field of both tables whose new value does not come from the old one
    Dropped,       // an old field the new table lacks, dropped without notice
    NewField       // a field only the new table has, with its starting value
};

enum class TRuleValue {
    None,
    RozOsnExists,   // filter: the old record's Id exists in the old year's roz_osn
    IbanNotEmpty,   // filter: the old record's bIba (untrimmed) is not empty
    EmptyText,      // the empty text
    Text0,          // the text "0"
    Text1,          // the text "1"
    Number1,        // the number 1
    FirIban,        // fFirIban of the old record's Ico
    DcoConnection,  // the data-centre connection block
    DcoAccount,     // the data-centre account block of the organisation
    FakVyk1         // the section code of an invoice line
};

struct TConversionRule {
    const char* Table;
    TRuleKey Key;
    TRuleKind Kind;
    const char* Fields;  // field names separated by blanks; "*" stands for every field
    TRuleValue Value;
};

// The first rule of the kind that applies to the field in the transfer SubO -> SubN (names
// compared without regard to letter case); nullptr when none does. The field is ignored for
// record filters.
const TConversionRule* fFindRule(const std::string& SubO, const std::string& SubN, TRuleKind Kind,
                                 const std::string& Field);
