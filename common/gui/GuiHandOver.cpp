#include "gui/GuiHandOver.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <mutex>

#include "platform/HandOver.h"

namespace gui {
namespace {

// One call of a worker, on the worker's stack while it waits.
struct PendingCall {
    const std::function<void()>* f = nullptr;
    std::exception_ptr error;
};

// The event carries nothing but the news that a call waits: the call itself is handed over in
// `waiting` under this mutex, so that the two threads meet in our own code, which a thread
// sanitizer sees, and not only in Qt's uninstrumented event queue.
std::mutex callMutex;
PendingCall* waiting = nullptr;
// Workers hand over one at a time, so that the call an event announces is its own.
std::mutex handOverMutex;

// 1 once the waiting call is run (or dropped unrun); the worker sleeps on it. A plain futex
// word: one system call to sleep and one to wake, where a condition variable costs a third.
// Static, so that a wake after the worker has seen the word and left touches nothing freed.
std::atomic<std::uint32_t> callFinished{0};

void sleepUntilFinished() {
    while (callFinished.load(std::memory_order_acquire) == 0) {
        ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&callFinished), FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr,
                  0);
    }
}

void wakeTheWorker() {
    callFinished.store(1, std::memory_order_release);
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&callFinished), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
              0);
}

QEvent::Type handOverEventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The news that a call waits. A posted event that Qt deletes without delivering it (the
// receiver's thread ended, the application was destroyed) still releases the worker: the call
// then counts as done. Made by the worker before it publishes the call under callMutex; read
// and written by the GUI thread only under that mutex.
class HandOverEvent : public QEvent {
public:
    HandOverEvent() : QEvent(handOverEventType()) {}
    ~HandOverEvent() override;
    bool delivered = false;
};

// On the GUI thread (run true), or wherever Qt drops an undelivered event (run false): takes
// the waiting call, runs it, and releases its worker. The GUI thread never waits for the worker.
void finishWaitingCall(HandOverEvent* event, bool run) {
    PendingCall* call = nullptr;
    {
        std::lock_guard<std::mutex> lock(callMutex);
        // A delivered event, deleted after its call has finished, must not take the next call.
        if (event->delivered) return;
        event->delivered = true;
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
    }
    wakeTheWorker();
}

HandOverEvent::~HandOverEvent() { finishWaitingCall(this, false); }

class HandOverReceiver : public QObject {
protected:
    bool event(QEvent* e) override {
        if (e->type() != handOverEventType()) return QObject::event(e);
        finishWaitingCall(static_cast<HandOverEvent*>(e), true);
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
        auto* event = new HandOverEvent;  // published together with the call, by the unlock below
        {
            std::lock_guard<std::mutex> lock(callMutex);
            waiting = &call;
            callFinished.store(0, std::memory_order_relaxed);
        }
        // A posted event, not a queued call of Qt's: no call object to build and free.
        QCoreApplication::postEvent(receiver, event);
        sleepUntilFinished();
        std::exception_ptr error;
        {
            std::lock_guard<std::mutex> lock(callMutex);
            error = call.error;
        }
        if (error) std::rethrow_exception(error);
    });
}

}  // namespace gui
