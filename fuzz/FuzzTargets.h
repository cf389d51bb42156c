#pragma once
// Entry functions for the parsers of files that come from outside: each takes one input of
// arbitrary bytes, runs the parser on it and checks what must hold for every input. A broken
// property raises PropertyBroken; any other escaping exception or crash is a fault as well.
// The same functions serve libFuzzer (fuzz/LibFuzzerMain.cpp) and the corpus replay test.
//
// Targets that need files work below drive C: of the current drive table and expect the
// current directory to be a scratch directory of their own.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzz {

class PropertyBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct Target {
    const char* name;  // also the folder of its corpus
    void (*run)(const std::uint8_t* data, std::size_t size);
    std::vector<std::string> (*seeds)();  // well-formed inputs to start from
};

const std::vector<Target>& allTargets();
const Target* findTarget(const std::string& name);

void versionResource(const std::uint8_t* data, std::size_t size);
std::vector<std::string> versionResourceSeeds();
void iniReader(const std::uint8_t* data, std::size_t size);
std::vector<std::string> iniReaderSeeds();
void sqlDialect(const std::uint8_t* data, std::size_t size);
std::vector<std::string> sqlDialectSeeds();
void logLoader(const std::uint8_t* data, std::size_t size);
std::vector<std::string> logLoaderSeeds();
void tableFile(const std::uint8_t* data, std::size_t size);
std::vector<std::string> tableFileSeeds();
void tableJournal(const std::uint8_t* data, std::size_t size);
std::vector<std::string> tableJournalSeeds();
// A file of the table file target's template (kni.adt, kni.adi, kni.adm, d.add, d.ai, d.am).
std::string tableTemplateFile(const char* name);

// Raises PropertyBroken with the text when the condition is false.
inline void require(bool condition, const char* what) {
    if (!condition) throw PropertyBroken(what);
}

}  // namespace fuzz
