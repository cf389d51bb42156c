/*
 * Turns an English engine message into the Slovak text a person reads, in two passes over the
 * string. The first copies the message and swaps each host path it recognises for its Windows
 * form; the second runs down a fixed phrase table and replaces each whole-word match in place.
 * Text that neither pass recognises comes through unchanged, so a partly known message ends up
 * partly translated.
 */
#include "PersonText.h"

#include <cctype>
#include <string_view>

#include "platform/WinPath.h"

namespace {

// Both sides of a pair carry the same blanks at their ends, because these are swapped along with
// the words; a blank lost on the Slovak side would glue two words together. The English side must
// not be empty, since slovakPhrases takes its first and last character.
struct TPhrase {
    std::string_view english, slovak;
};

// The engine's phrases, longer ones before the shorter ones they contain.
constexpr TPhrase kPhrases[] = {
    {" is opened exclusively by another user or program", " má výhradne otvorený iný používateľ alebo program"},
    {" is opened exclusively by another program", " má výhradne otvorený iný program"},
    {" were built under another collation than the current one (",
     " boli vytvorené pri inom triedení, než je aktuálne ("},
    {" were built under another collation", " boli vytvorené pri inom triedení"},
    {" is damaged or not a dictionary of this engine (",
     " je poškodený alebo nie je dátovým slovníkom tohto servera ("},
    {" is damaged or not a table file of this engine (", " je poškodený alebo nie je súborom tabuľky tohto servera ("},
    {" is not a dictionary of this engine", " nie je dátovým slovníkom tohto servera"},
    {" failed: user name or password do not match", " zlyhalo: meno alebo heslo nesúhlasí"},
    {" has no valid administrator", " nemá platného správcu"},
    {" is damaged (", " je poškodený ("},
    {" does not belong to ", " nepatrí k "},
    {" does not exist", " neexistuje"},
    {" cannot be opened: ", " nie je možné otvoriť: "},
    {" cannot be read: ", " nie je možné čítať: "},
    {" cannot be reached", " nie je dostupná"},
    {" could not be saved: ", " nebolo možné uložiť: "},
    {" already exists", " už existuje"},
    {" is missing", " chýba"},
    {" is not connected", " nie je pripojené"},
    {" is not open", " nie je otvorená"},
    {" has no connection", " nemá spojenie"},
    {" has no link ", " nemá prepojenie "},
    {"Too many tables in use at once on ", "Príliš veľa naraz použitých tabuliek v databáze "},
    {"Changes to tables of ", "Zmeny v tabuľkách databázy "},
    {"Record cannot be written to table ", "Záznam nie je možné zapísať do tabuľky "},
    {"Login to dictionary ", "Prihlásenie do dátového slovníka "},
    {"Indexes of table ", "Indexy tabuľky "},
    {"Dictionary file ", "Súbor dátového slovníka "},
    {"The dictionary ", "Dátový slovník "},
    {"Dictionary ", "Dátový slovník "},
    {"Memo file ", "Memo súbor "},
    {"Index file ", "Indexový súbor "},
    {"Table ", "Tabuľka "},
    {"File ", "Súbor "},
    {"Directory ", "Adresár "},
    {"Path ", "Cesta "},
    {"Cannot open ", "Nie je možné otvoriť "},
    {"Cannot write ", "Nie je možné zapísať "},
    {"COMMIT WORK failed: ", "Potvrdenie zmien zlyhalo: "},
    {"Statement refused: ", "Príkaz SQL bol odmietnutý: "},
    {"Statement failed: ", "Príkaz SQL zlyhal: "},
    {"SQL not supported: ", "Nepodporovaný príkaz SQL: "},
    // SQLite's own messages.
    {"unable to open database file", "databázový súbor nie je možné otvoriť"},
    {"unable to open database", "databázu nie je možné otvoriť"},
    {"database table is locked", "tabuľka databázy je zamknutá"},
    {"database is locked", "databáza je zamknutá"},
    {"disk I/O error", "chyba pri čítaní alebo zápise na disk"},
    {"database disk image is malformed", "súbor databázy je poškodený"},
    {"file is not a database", "súbor nie je databáza"},
    {"attempt to write a readonly database", "zápis do databázy určenej len na čítanie"},
    {"database or disk is full", "databáza alebo disk je plný"},
    {"out of memory", "nedostatok pamäte"},
    {"no such table: ", "neexistujúca tabuľka: "},
    {"no such column: ", "neexistujúca položka: "},
    {"UNIQUE constraint failed: ", "duplicitná hodnota jedinečného kľúča: "},
    {"NOT NULL constraint failed: ", "chýba povinná hodnota: "},
    {"syntax error", "chyba syntaxe"},
};

// A phrase counts only as whole words, so that no other word that begins or ends like it is
// changed.
bool startsAWord(const std::string& text, std::size_t at) {
    // The cast keeps the bytes of UTF-8 letters from reaching isalnum as negative numbers, for
    // which its behaviour is undefined.
    return at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
}

// Here at is the position just behind the phrase, so a phrase that closes the text also ends a
// word.
bool endsAWord(const std::string& text, std::size_t at) {
    return at >= text.size() || !std::isalnum(static_cast<unsigned char>(text[at]));
}

// Phrases are tried in table order, and each one sees what the earlier ones left. If "unable to
// open database" stood ahead of "unable to open database file", it would match first and leave a
// stray "file" behind its Slovak text.
std::string slovakPhrases(std::string text) {
    for (const TPhrase& p : kPhrases) {
        // A phrase that begins with a blank brings its own word boundary, so only the others need
        // a look at the character before.
        const bool wordStart = p.english.front() != ' ';
        // Only a last letter could run on into a longer word: " is not open" leaves " is not
        // opened" alone, while "Table " may be followed by anything.
        const bool wordEnd = std::isalpha(static_cast<unsigned char>(p.english.back()));
        for (std::size_t at = text.find(p.english); at != std::string::npos; at = text.find(p.english, at)) {
            if ((wordStart && !startsAWord(text, at)) || (wordEnd && !endsAWord(text, at + p.english.size()))) {
                // Stepping over the rejected match keeps the loop moving; from the same position
                // find would return it again.
                at += p.english.size();
                continue;
            }
            text.replace(at, p.english.size(), p.slovak);
            at += p.slovak.size();
        }
    }
    return text;
}

bool endsHostPath(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\'' || c == '"' || c == ')';
}

// A host path starts with "/" at a word's start (after a blank, a colon, a quote or a bracket).
std::string windowsPaths(const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // The test reads the source text, not out, so a path already converted has no influence on
        // it. A slash inside a word, as in "km/h", starts no path.
        const bool afterWordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == ':' || text[i - 1] == '\'' ||
                                    text[i - 1] == '"' || text[i - 1] == '(';
        // "/" alone (as in "Databáza COMMON / Spojenie") is no path.
        const bool pathStart =
            text[i] == '/' && afterWordStart && i + 1 < text.size() &&
            (std::isalnum(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_' || text[i + 1] == '.');
        if (!pathStart) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !endsHostPath(text[end])) ++end;
        // A sentence's last mark is no part of the path.
        std::size_t pathEnd = end;
        // In "File /srv/a.adt." the slash is at 5 and end is 16; dropping the full stop gives
        // pathEnd 15, so "/srv/a.adt" is converted. The limit i + 1 keeps at least the slash, so
        // the outer loop advances even for "/...".
        while (pathEnd > i + 1 && (text[pathEnd - 1] == '.' || text[pathEnd - 1] == ',' || text[pathEnd - 1] == '!'))
            --pathEnd;
        const std::string host = text.substr(i, pathEnd - i);
        const std::string win = plat::toWindows(host);
        // An empty conversion leaves the host path in the message instead of a gap.
        out += win.empty() ? host : win;
        // Going on from pathEnd, not end, lets the marks cut off above be copied as ordinary text.
        i = pathEnd;
    }
    return out;
}

}  // namespace

std::string fPersonText(const std::string& Text) {
    if (Text.empty()) return Text;
    return slovakPhrases(windowsPaths(Text));
}
