#include "gui/GuiHandOver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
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
        const bool delivered = QMetaObject::invokeMethod(
            receiver,
            [&] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (!delivered) throw std::runtime_error("GUI thread unreachable");
        if (error) std::rethrow_exception(error);
    });
}

}  // namespace gui
