/*
 * Installs a handler that records each dialog request and answers it from a queue, in order.
 * Recording and reading share one mutex, so a worker thread may ask while the test looks on; the
 * destructor removes the handler, which refers to this object.
 */
#include "kit/DialogRecorder.h"

namespace testkit {

DialogRecorder::DialogRecorder(std::deque<plat::DialogButton> answers) : answers_(std::move(answers)) {
    plat::setDialogHandler([this](const plat::DialogRequest& r) {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.push_back(r);
        if (answers_.empty()) return plat::defaultButton(r.buttons);
        const plat::DialogButton b = answers_.front();
        answers_.pop_front();
        return b;
    });
}

DialogRecorder::~DialogRecorder() { plat::setDialogHandler(nullptr); }

void DialogRecorder::answerWith(std::deque<plat::DialogButton> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the answers still waiting instead of adding to them.
    answers_ = std::move(answers);
}

void DialogRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.clear();
}

std::vector<plat::DialogRequest> DialogRecorder::shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

std::vector<std::string> DialogRecorder::texts() const {
    std::vector<std::string> out;
    // shown() hands out a copy taken under the lock, so the loop runs without it.
    for (const auto& r : shown()) out.push_back(r.text);
    return out;
}

}  // namespace testkit
