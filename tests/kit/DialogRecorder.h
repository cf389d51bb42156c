#pragma once
// The dialog service of a test: records every message dialog (kind, text, buttons; from any
// thread) and answers from a list, then with the dialog's default button. Installed for the
// life of the object.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace testkit {

class DialogRecorder {
public:
    explicit DialogRecorder(std::deque<plat::DialogButton> answers = {});
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    void answerWith(std::deque<plat::DialogButton> answers);  // replaces the answers left
    void clear();                                             // forgets the dialogs shown so far
    std::vector<plat::DialogRequest> shown() const;
    std::vector<std::string> texts() const;

private:
    mutable std::mutex mutex_;
    std::deque<plat::DialogButton> answers_;
    std::vector<plat::DialogRequest> shown_;
};

}  // namespace testkit
