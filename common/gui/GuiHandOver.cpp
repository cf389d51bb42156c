#include "gui/GuiHandOver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/HandOver.h"

namespace gui {
namespace {

// One call of a worker, on the worker's stack while it waits.
struct PendingCall {
    const std::function<void()>* f = nullptr;
    bool done = false;
    std::exception_ptr error;
};

// Qt's blocking queued call carries no data of ours: the calls wait in this list, and the worker
// and the GUI thread meet only under this mutex. So the order of the two threads is our own
// code's, which a thread sanitizer sees, and not only that of Qt's uninstrumented event queue;
// and the GUI thread never reads Qt's call object (a lambda without captures, not even a function
// pointer), which the worker writes and frees outside that mutex.
std::mutex pendingMutex;
std::vector<PendingCall*> pending;
// Workers hand over one at a time, so that the call each blocking call runs is its own.
std::mutex handOverMutex;

// On the GUI thread: runs the oldest waiting call.
void runPendingCall() {
    PendingCall* call = nullptr;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (pending.empty()) return;
        call = pending.front();
        pending.erase(pending.begin());
    }
    std::exception_ptr error;
    try {
        (*call->f)();
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(pendingMutex);
    call->error = error;
    call->done = true;
}

}  // namespace

void installHandOver() {
    // Deliberately never deleted: it must outlive every worker.
    static QObject* receiver = [] {
        auto* r = new QObject;
        r->moveToThread(QCoreApplication::instance()->thread());
        return r;
    }();
    plat::setHandOverHandler([](const std::function<void()>& f) {
        if (QThread::currentThread() == receiver->thread()) {
            f();
            return;
        }
        const std::lock_guard<std::mutex> oneAtATime(handOverMutex);
        PendingCall call;
        call.f = &f;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            pending.push_back(&call);
        }
        const bool delivered = QMetaObject::invokeMethod(
            receiver, [] { runPendingCall(); }, Qt::BlockingQueuedConnection);
        std::exception_ptr error;
        {
            std::lock_guard<std::mutex> lock(pendingMutex);
            // Not run (the application ended first): no longer waiting.
            pending.erase(std::remove(pending.begin(), pending.end(), &call), pending.end());
            error = call.error;
        }
        if (!delivered) throw std::runtime_error("GUI thread unreachable");
        if (error) std::rethrow_exception(error);
    });
}

}  // namespace gui
