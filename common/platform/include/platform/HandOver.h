#pragma once
// The synchronous hand-over: run a function on the GUI thread and wait until it is done.
// The programs install a Qt implementation; without one (core tests) the call runs directly.
#include <functional>

namespace plat {

using HandOverHandler = std::function<void(const std::function<void()>&)>;

void setHandOverHandler(HandOverHandler handler);
// Runs f on the GUI thread, the caller waiting; on the GUI thread itself f runs directly.
// An exception thrown by f reaches the caller.
void runOnGuiThread(const std::function<void()>& f);

}  // namespace plat
