#pragma once
// Records every message dialog the code under test shows and answers it with OK, so that the
// alerts can be checked for kind, text and buttons.
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace checktest {

struct ShownDialog {
    plat::DialogKind kind;
    std::string text;
    unsigned buttons;
};

class DialogRecorder {
public:
    DialogRecorder() {
        plat::setDialogHandler([this](const plat::DialogRequest& request) {
            shown.push_back({request.kind, request.text, request.buttons});
            return plat::btnOk;
        });
    }
    ~DialogRecorder() { plat::setDialogHandler(nullptr); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    std::vector<ShownDialog> shown;
};

}  // namespace checktest
