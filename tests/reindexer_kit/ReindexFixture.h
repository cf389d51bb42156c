#pragma once
// Small real databases for reindex runs: the templates of the three kinds of database, each
// with every table of the plan, and data-version directories built from them as the
// reinstaller builds them (template files copied, then a few rows written).
#include <string>
#include <vector>

#include "kit/TestDir.h"

namespace reixtest {

// Creates <rel>\COMMON, <rel>\ICO and <rel>\ICO\ROK with their dictionaries and tables.
void makeTemplates(const testkit::TestDir& dir, const std::string& rel);

// Copies the files of one template subdirectory ("COMMON", "ICO", "ICO\ROK") into the
// directory rel and writes a few rows into every table.
void makeDatabase(const testkit::TestDir& dir, const std::string& defaRel, const std::string& kind,
                  const std::string& rel);

// An organisation database rel\<Ico> with its ucico.ini (key Naz) and one year database per
// name in years ("ROK-2015", ...), inside the data-version directory datVerRel.
void makeOrganisation(const testkit::TestDir& dir, const std::string& defaRel, const std::string& datVerRel,
                      const std::string& ico, const std::string& name, const std::vector<std::string>& years);

}  // namespace reixtest
