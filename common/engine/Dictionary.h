#pragma once
// The dictionary: <name>.add (SQLite, the main database of a connection's handle) with its
// companions <name>.ai and <name>.am, small text files carrying the dictionary's stamp so that
// a half-copied or mixed-up set is caught at connect.
#include <sqlite3.h>

#include <map>
#include <string>

namespace adsimpl {

inline constexpr const char* kAddFormat = "ucto-add 1";
inline constexpr int kPasswordIterations = 4096;

struct DictionaryContent {
    std::map<std::string, std::string> views;  // lower-case name -> SQL text in our dialect
    std::map<std::string, std::string> links;  // lower-case name -> path of the other .add, relative
};

// A Windows-form path with its extension replaced ("C:\D\a.add", ".ai" -> "C:\D\a.ai").
std::string replaceWinExtension(const std::string& winPath, const std::string& ext);

// Text of a companion file for a stamp.
std::string companionText(const std::string& kind, const std::string& stamp);

// Checks an open .add handle and its companions, verifies the administrator, and reads the
// catalogue. Raises FileDamaged, CompanionMismatch or LoginFailed, naming displayPath.
DictionaryContent checkDictionary(sqlite3* db, const std::string& displayPath, const std::string& username,
                                  const std::string& password);

}  // namespace adsimpl
