#include "gui/GuiHandOver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <stdexcept>

#include "platform/HandOver.h"

namespace gui {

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
        std::exception_ptr error;
        // Qt's queue orders the two threads, but inside Qt's own uninstrumented code; the release
        // and acquire pairs say the same in ours, so a thread sanitizer sees the hand-over too.
        std::atomic<bool> handedOver{false}, handedBack{false};
        handedOver.store(true, std::memory_order_release);
        const bool delivered = QMetaObject::invokeMethod(
            receiver,
            [&] {
                (void)handedOver.load(std::memory_order_acquire);
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
                handedBack.store(true, std::memory_order_release);
            },
            Qt::BlockingQueuedConnection);
        (void)handedBack.load(std::memory_order_acquire);
        if (!delivered) throw std::runtime_error("GUI thread unreachable");
        if (error) std::rethrow_exception(error);
    });
}

}  // namespace gui
