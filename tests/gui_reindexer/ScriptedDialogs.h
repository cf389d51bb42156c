/*
 * Takes the place of the dialog handler while the object lives, so code that asks through plat
 * gets its answer at once. The handler and the test's own reads share one mutex, since a worker
 * may ask while the test looks. The handler keeps this, so the object must outlive all work that
 * can open a dialog.
 */
#pragma once
// The dialog service of a test: records every dialog (from any thread) and answers from a list,
// then with the dialog's first button.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

class ScriptedDialogs {
public:
    explicit ScriptedDialogs(std::deque<plat::DialogButton> answers = {}) : answers_(std::move(answers)) {
        plat::setDialogHandler([this](const plat::DialogRequest& r) {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.push_back(r);
            plat::DialogButton a = plat::defaultButton(r.buttons);
            // With {btnRetry, btnAbort} the third dialog and later ones get their default button.
            if (!answers_.empty()) {
                a = answers_.front();
                answers_.pop_front();
            }
            return a;
        });
    }
    ~ScriptedDialogs() { plat::setDialogHandler(nullptr); }

    void answer(std::deque<plat::DialogButton> answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_ = std::move(answers);
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.clear();
    }
    std::vector<plat::DialogRequest> shown() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }
    // Takes no lock itself: shown() does, and a std::mutex must not be locked twice by one thread.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& r : shown()) out.push_back(r.text);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::deque<plat::DialogButton> answers_;
    std::vector<plat::DialogRequest> shown_;
};
