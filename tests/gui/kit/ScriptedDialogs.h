#pragma once
// A dialog service for tests: records every dialog (kind, text, buttons) and answers from a
// list, then with the dialog's default button. Installed for the life of the object.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace guikit {

class ScriptedDialogs {
public:
    explicit ScriptedDialogs(std::deque<plat::DialogButton> answers = {});
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    void answerWith(std::deque<plat::DialogButton> answers);
    std::vector<plat::DialogRequest> shown() const;
    std::vector<std::string> texts() const;

private:
    mutable std::mutex mutex_;
    std::deque<plat::DialogButton> answers_;
    std::vector<plat::DialogRequest> shown_;
};

}  // namespace guikit
