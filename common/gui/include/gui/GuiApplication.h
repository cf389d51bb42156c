#pragma once
// What every program of ours sets up once the application object exists, on the GUI thread:
// the application title (taskbar, plain message boxes), the window font, the Qt dialog service
// and the hand-over.
#include <string>

namespace gui {

void initApplication(const std::string& title);

}  // namespace gui
