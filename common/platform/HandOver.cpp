/*
 * Passes a function to the installed handler, or runs it directly in the caller when none is set.
 */
#include "platform/HandOver.h"

#include <mutex>

namespace plat {
namespace {
std::mutex handlerMutex;
HandOverHandler currentHandler;
}  // namespace

void setHandOverHandler(HandOverHandler handler) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    currentHandler = std::move(handler);
}

void runOnGuiThread(const std::function<void()>& f) {
    HandOverHandler h;
    {
        // Only the copy is locked, so the handler may itself call either function.
        std::lock_guard<std::mutex> lock(handlerMutex);
        h = currentHandler;
    }
    if (h) h(f);
    else f();
}

}  // namespace plat
