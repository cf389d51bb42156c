/*
 * Puts the English wording of the reports into Slovak, and reads and writes the language codes.
 * categoryName looks up a whole category, while reportPhrase replaces known pieces inside a longer
 * text, first the fixed phrases and then the patterns with names and numbers. English comes back
 * as it was given, and so does wording the tables don't hold. The tables are therefore tied to the
 * exact English text: a phrase reworded where it is written stays English here until its entry
 * follows.
 */
#include "ReportLanguage.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <utility>
#include <vector>

namespace dbtools {

namespace {

// A pair of texts, used both for whole categories and for pieces of a sentence. A piece may end in
// a space or an open bracket; the name or message after it then passes through unchanged.
struct Phrase {
    const char* english;
    const char* slovak;
};

// Matched as whole strings by categoryName, so the order of the entries doesn't matter here.
const Phrase kCategories[] = {
    {"filtered", "odfiltrované"},        {"left behind", "zostane v starej verzii"},
    {"not seen", "mimo plánu"},          {"failure", "zlyhá"},
    {"indexes rebuilt", "nové indexy"},  {"renewed", "obnovené zo vzoru"},
    {"not predicted", "nepredpovedané"}, {"lookup", "vyhľadanie"},
    {"not carried", "nové nastavenia"},
};

// Fixed phrases, longer ones first where one holds another.
const Phrase kPhrases[] = {
    {"firms without an IBAN (bIba) get no entry in cis_fiu", "firmy bez IBAN (bIba) nedostanú záznam v cis_fiu"},
    {"budget lines whose item (Id) is missing from roz_osn", "rozpočtové riadky, ktorých položka (Id) chýba v roz_osn"},
    {"records not transferred: the plan takes the empty template because the table it depends on brought no records",
     "záznamy sa neprenesú: plán berie prázdny vzor, lebo tabuľka, od ktorej závisí, nepriniesla žiadne záznamy"},
    {"code list renewed from the new version's template", "číselník sa obnoví zo vzoru novej verzie"},
    {"settings keys without a place in the new file", "kľúče nastavení, pre ktoré nový súbor nemá miesto"},
    {"settings keys recomputed or set by the new version", "kľúče nastavení prepočítané alebo nastavené novou verziou"},
    {"settings keys renamed", "premenované kľúče nastavení"},
    {"section codes of invoice lines that change", "kódy oddielov riadkov faktúr, ktoré sa zmenia"},
    {"old table that no step of the plan reads", "stará tabuľka, ktorú žiadny krok plánu nečíta"},
    {"organisation directory without its database ucico.add: the run skips it",
     "adresár organizácie bez databázy ucico.add: reinštalácia ho vynechá"},
    {"indexes built under another collation: the run rebuilds them in the old table",
     "indexy vytvorené pod iným triedením: reinštalácia ich v starej tabuľke vytvorí znova"},
    {"field without a place in the new table ", "pole bez miesta v novej tabuľke "},
    {"the old records cannot be read: ", "staré záznamy sa nedajú prečítať: "},
    {"old table not read (", "stará tabuľka sa nedala prečítať ("},
    {"); the template replaces it", "); nahradí ju vzor"},
    {"the year maintenance could not be predicted: ", "údržbu roka sa nepodarilo predpovedať: "},
    {"the old common database does not exist: the run migrates nothing",
     "stará spoločná databáza neexistuje: reinštalácia neprenesie nič"},
    {"a link: the programs never follow links", "odkaz: programy odkazy nikdy nesledujú"},
    {"a name no Windows program can use", "názov, ktorý žiadny program vo Windows nepoužije"},
    {"a hidden directory", "skrytý adresár"},
    {"the common database is not migrated", "spoločná databáza sa neprenáša"},
    {"name outside the rules for organisation directories (8 characters from 00000000 to 99999999)",
     "názov mimo pravidiel pre adresáre organizácií (8 znakov od 00000000 po 99999999)"},
    {"the organisation is not visited", "organizáciu reinštalácia nenavštívi"},
    {"name outside the rules for year directories (ROK-yyyy)", "názov mimo pravidiel pre adresáre rokov (ROK-rrrr)"},
    {"old records left out by the conversion rules", "starých záznamov vynechaných pravidlami konverzie"},
    {"not readable: ", "nečitateľná: "},
};

// Phrases with names and numbers in them.
struct Pattern {
    std::regex english;
    // The replacement in std::regex_replace form, where $1 and $2 stand for the groups captured
    // from the English text.
    const char* slovak;
};

// The expressions are compiled once, on the first call, and kept for later ones. Their order
// counts: the longer "differs from ... the run takes ... alone" stands before its shorter form,
// which would otherwise translate the first half and leave the rest in English. An example of a
// match: "(12 files, 30 tables)" becomes "(12 súborov, 30 tabuliek)".
const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> list = {
        {std::regex(R"(a year outside the years the run takes \((\d+) to (\d+)\))"),
         "rok mimo rokov, ktoré reinštalácia berie ($1 až $2)"},
        {std::regex(R"(differs from (\S+) only in letter case: the run takes (\S+) alone)"),
         "líši sa od $1 len veľkosťou písmen: reinštalácia vezme iba $2"},
        {std::regex(R"(differs from (\S+) only in letter case)"), "líši sa od $1 len veľkosťou písmen"},
        {std::regex(R"(without its database (\S+))"), "bez svojej databázy $1"},
        {std::regex(R"(\((\d+) files, (\d+) tables\))"), "($1 súborov, $2 tabuliek)"},
        {std::regex(R"(not migrated \(the migration takes the years (\d+) to (\d+)\))"),
         "neprenáša sa (reinštalácia berie roky $1 až $2)"},
    };
    return list;
}

// The search goes on behind the inserted text, so a replacement that holds the searched text is
// not replaced again. from must not be empty: an empty string is found at every position and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::optional<Language> languageNamed(const std::string& name) {
    std::string lower = name;
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can have for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The whole name has to match: "SK" and "Sk" are taken, "sk-SK" gives nothing.
    if (lower == "sk") return Language::Slovak;
    if (lower == "en") return Language::English;
    return std::nullopt;
}

const char* languageCode(Language language) { return language == Language::Slovak ? "sk" : "en"; }

std::string categoryName(const std::string& category, Language language) {
    if (language == Language::English) return category;
    for (const Phrase& p : kCategories)
        if (category == p.english) return p.slovak;
    // A category without an entry appears under its English name rather than as an empty one.
    return category;
}

std::string reportPhrase(const std::string& english, Language language) {
    if (language == Language::English) return english;
    std::string text = english;
    // Fixed phrases have to go before the patterns. In "organisation directory without its
    // database ucico.add: the run skips it" the pattern for "without its database" would otherwise
    // translate the middle, and the full phrase would no longer be found.
    for (const Phrase& p : kPhrases) text = replaceAll(text, p.english, p.slovak);
    // Every match in the text is replaced, and what lies outside the matches is copied as it
    // stands.
    for (const Pattern& p : patterns()) text = std::regex_replace(text, p.english, p.slovak);
    return text;
}

}  // namespace dbtools
