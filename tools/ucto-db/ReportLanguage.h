#pragma once
// The language of the reports of the support commands (preview, verify): Slovak for the people
// the reports are made for, English on request (--lang en). JSON output is for programs and
// keeps its English keys in either language.
#include <optional>
#include <string>

namespace dbtools {

enum class Language { Slovak, English };

// "sk" or "en" (any letter case); nothing for another name.
std::optional<Language> languageNamed(const std::string& name);
// The code of the language for the page's lang attribute: "sk", "en".
const char* languageCode(Language language);

// The text in the report's language.
inline const char* say(Language language, const char* slovak, const char* english) {
    return language == Language::Slovak ? slovak : english;
}

// A finding's kind ("left behind", "filtered", ...) as the report names it.
std::string categoryName(const std::string& category, Language language);
// A text the preview or the reconciliation wrote in English (a finding's detail, a conversion,
// a note), in the report's language: its known phrases translated, names and values kept.
std::string reportPhrase(const std::string& english, Language language);

}  // namespace dbtools
