#pragma once
// Strings are UTF-8 inside the programs; files outside speak Windows-1250.
#include <string>

namespace plat {

// UTF-8 -> Windows-1250; a character the code page lacks becomes "?".
std::string utf8ToCp1250(const std::string& utf8);
// Windows-1250 -> UTF-8 (every byte maps to a character).
std::string cp1250ToUtf8(const std::string& bytes);

// Length in characters (code points) of a UTF-8 text; invalid bytes count one each.
std::size_t utf8Length(const std::string& utf8);
// The first n characters of a UTF-8 text.
std::string utf8Left(const std::string& utf8, std::size_t n);
// Everything from character index n on (0-based).
std::string utf8Mid(const std::string& utf8, std::size_t n);

// ASCII letter-case helpers (names of files, tables and keys are compared this way).
std::string asciiLower(std::string s);
std::string asciiUpper(std::string s);
bool equalsNoCase(const std::string& a, const std::string& b);

}  // namespace plat

namespace plat {

// Letter case folded for comparing file names: ASCII, Latin-1 and Latin Extended-A letters
// (every Slovak and Czech letter) become small; anything else stays as it is.
std::string foldCaseForNames(const std::string& utf8);
// True when the text is well-formed UTF-8 (no overlong forms, surrogates or stray bytes).
bool isValidUtf8(const std::string& s);

}  // namespace plat
