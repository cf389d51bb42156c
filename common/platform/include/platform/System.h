#pragma once
// Services of the operating system as the programs see them.
#include <string>

namespace plat {

int windowsMajorVersion();      // UCTO_WINVER when set and numeric, else 10
bool isDebuggerAttached();      // the process is traced
std::string currentDateText();  // DD.MM.YYYY
std::string currentTimeText();  // hh:mm:ss (hours 0..23)
std::string currentYearText();  // YYYY
void sleepMilliseconds(int ms);
std::string environmentValue(const char* name, const std::string& defaultValue);

}  // namespace plat
