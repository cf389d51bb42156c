#pragma once
// Trimming, with the three meanings of "blank" the programs meet, each under its own name:
//  - spaces: the padding of fixed-width Character fields and of the programs' padded names;
//  - spaces and tabs: the blanks around INI keys and values, drive-table entries and numbers;
//  - controls: every character up to and including ' ' (also CR, LF, NUL), as lines read from
//    text files and texts for dialogs are cleaned.
#include <string>

namespace plat {

std::string trimSpaces(const std::string& s);
std::string trimSpacesRight(const std::string& s);
std::string trimSpacesAndTabs(const std::string& s);
std::string trimControls(const std::string& s);

}  // namespace plat
