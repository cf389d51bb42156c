#pragma once
// Databases built from the catalogue: a dictionary with its views and links, and every table
// of its kind, empty. The template directory DEFA is three such databases of data version 1.5.
#include <string>

#include "Catalogue.h"

namespace sample {

// Creates the dictionary and the empty tables of one kind of database in dirWin (Windows-form
// path; created when missing). Raises on failure.
void createDatabase(const catalogue::DataVersion& version, catalogue::DatabaseKind kind, const std::string& dirWin);

// The template directory: COMMON, ICO and ICO\ROK with their dictionaries and table templates
// of data version 1.5, and COMMON\akt_cis.inf.
void buildTemplates(const std::string& defaDirWin);

// Writes a text file in Windows-1250 with CR LF line ends; raises std::runtime_error on failure.
void writeTextFile(const std::string& pathWin, const std::string& utf8Text);

}  // namespace sample
