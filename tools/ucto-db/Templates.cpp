/*
 * Builds empty databases from the catalogue's definitions: the directory first, then the
 * dictionary, then one table after another. The template directory is the same work done for three
 * kinds, plus a small settings text written through the same text writer.
 */
#include "Templates.h"

#include <stdexcept>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace sample {

using catalogue::DatabaseKind;

void writeTextFile(const std::string& pathWin, const std::string& utf8Text) {
    std::string crlf;
    for (size_t i = 0; i < utf8Text.size(); ++i) {
        // Adds a carriage return only where none precedes the line feed, so text that already has
        // CR LF is not doubled.
        if (utf8Text[i] == '\n' && (i == 0 || utf8Text[i - 1] != '\r')) crlf += '\r';
        crlf += utf8Text[i];
    }
    // Line ends are settled while the text is still UTF-8; in the bytes written, an accented
    // letter takes one byte.
    if (!plat::writeFileBytes(pathWin, plat::utf8ToCp1250(crlf))) throw std::runtime_error("cannot write " + pathWin);
}

void createDatabase(const catalogue::DataVersion& version, DatabaseKind kind, const std::string& dirWin) {
    if (!plat::directoryExists(dirWin) && !plat::createDirectories(dirWin))
        throw std::runtime_error("cannot create the directory " + dirWin);
    const auto& dict = version.dictionary(kind);
    ads::createDictionary(dirWin + "\\" + dict.fileName, dict.definition, TAdsSettings::DefaultUsername(),
                          TAdsSettings::DefaultPassword());
    for (const auto* table : version.tablesOf(kind))
        ads::createTable(dirWin, table->name, table->fields, table->indexes);
}

void buildTemplates(const std::string& defaDirWin) {
    const auto& v15 = catalogue::Catalogue::builtIn().version("1.5");
    for (auto kind : {DatabaseKind::Common, DatabaseKind::Organisation, DatabaseKind::Year})
        createDatabase(v15, kind, defaDirWin + "\\" + catalogue::templateSubdirectory(kind));
    // The state of the code lists that come with the templates; the reinstaller copies it
    // into every new common database.
    writeTextFile(defaDirWin + "\\COMMON\\akt_cis.inf",
                  "[OPTIONS]\n"
                  "Verzia=1.5.0.0\n"
                  "Datum=01.01.2017\n"
                  "Popis=Číselníky rozpočtovej klasifikácie a rámcová účtová osnova pre obce\n");
}

}  // namespace sample
