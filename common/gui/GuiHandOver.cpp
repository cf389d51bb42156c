#include "gui/GuiHandOver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "platform/HandOver.h"

namespace gui {
namespace {

// One call of a worker, on the worker's stack while it waits.
struct PendingCall {
    const std::function<void()>* f = nullptr;
    bool finished = false;  // run, or dropped unrun (the application ended first)
    std::exception_ptr error;
};

// The event that carries nothing but the news that a call waits: the call itself is handed
// over in `waiting` under this mutex, so that the two threads meet in our own code, which a
// thread sanitizer sees, and not only in Qt's uninstrumented event queue. The worker waits on
// `finishedChanged`; the GUI thread never waits for the worker.
std::mutex callMutex;
std::condition_variable finishedChanged;
PendingCall* waiting = nullptr;
// Workers hand over one at a time, so that the call an event announces is its own.
std::mutex handOverMutex;

// On the GUI thread (run true), or wherever Qt drops an undelivered event (run false): takes
// the waiting call, runs it, and releases its worker.
void finishWaitingCall(bool run) {
    PendingCall* call = nullptr;
    {
        std::lock_guard<std::mutex> lock(callMutex);
        call = waiting;
        waiting = nullptr;
    }
    if (!call) return;
    std::exception_ptr error;
    if (run) {
        try {
            (*call->f)();
        } catch (...) {
            error = std::current_exception();
        }
    }
    {
        std::lock_guard<std::mutex> lock(callMutex);
        call->error = error;
        call->finished = true;
    }
    finishedChanged.notify_all();
}

QEvent::Type handOverEventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A posted event that Qt deletes without delivering it (the receiver's thread ended, the
// application was destroyed) still releases the worker: the call then counts as done.
class HandOverEvent : public QEvent {
public:
    HandOverEvent() : QEvent(handOverEventType()) {}
    ~HandOverEvent() override {
        if (!delivered) finishWaitingCall(false);
    }
    bool delivered = false;
};

class HandOverReceiver : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() != handOverEventType()) return QObject::event(e);
        static_cast<HandOverEvent*>(e)->delivered = true;
        finishWaitingCall(true);
        return true;
    }
};

}  // namespace

void installHandOver() {
    // Deliberately never deleted: it must outlive every worker.
    static QObject* receiver = [] {
        auto* r = new HandOverReceiver;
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
            std::lock_guard<std::mutex> lock(callMutex);
            waiting = &call;
        }
        // A posted event, not a queued call of Qt's: no call object to build and free, and the
        // wait is ours (one futex wait, no spinning).
        QCoreApplication::postEvent(receiver, new HandOverEvent);
        std::exception_ptr error;
        {
            std::unique_lock<std::mutex> lock(callMutex);
            finishedChanged.wait(lock, [&] { return call.finished; });
            error = call.error;
        }
        if (error) std::rethrow_exception(error);
    });
}

}  // namespace gui
