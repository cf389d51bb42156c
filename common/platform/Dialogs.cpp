/*
 * Turns a message into a button answer. showMessage builds a request and gives it to the installed
 * handler; with none installed, unattendedAnswer picks the next answer listed in the environment
 * variable UCTO_DIALOGS, or a default button, and writes the dialog to stderr and, if switched on,
 * to syslog. The handler, the title and the position in the answer list are shared by all threads
 * under stateMutex. That mutex is not recursive, so no function here may call another that takes
 * it while holding it.
 */
#include "platform/Dialogs.h"

#include "platform/Blanks.h"
#include "platform/ChangeWatch.h"
#include "platform/CodePage.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace plat {

namespace {

std::mutex stateMutex;
std::atomic<bool> dialogJournal{false};
DialogHandler currentHandler;
std::string currentTitle;
// The unattended answers already given, counted against the text of UCTO_DIALOGS they came from
// (a new text starts the list again).
std::string answersSource;
std::size_t answersUsed = 0;

// The order is also a preference: defaultButton returns the first of these that a dialog offers,
// so a dialog with Yes, No and Cancel defaults to Yes.
constexpr DialogButton kButtonOrder[] = {btnOk, btnYes, btnNo, btnAbort, btnRetry, btnCancel};

const char* buttonName(DialogButton b) {
    switch (b) {
    case btnOk: return "OK";
    case btnYes: return "Yes";
    case btnNo: return "No";
    case btnAbort: return "Abort";
    case btnRetry: return "Retry";
    case btnCancel: return "Cancel";
    default: return "None";
    }
}

const char* kindName(DialogKind k) {
    switch (k) {
    case DialogKind::Warning: return "Warning";
    case DialogKind::Error: return "Error";
    case DialogKind::Information: return "Information";
    case DialogKind::Confirmation: return "Confirmation";
    case DialogKind::Plain: return "Plain";
    }
    return "Plain";
}

DialogButton buttonFromName(const std::string& name) {
    for (DialogButton b : kButtonOrder) {
        if (equalsNoCase(name, buttonName(b))) return b;
    }
    // An empty or unknown name ends here, which is how unattendedAnswer learns that no usable
    // answer was listed.
    return btnNone;
}

std::vector<std::string> splitAnswers(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The end test lets an empty text or a trailing separator run one more round, whose empty
    // piece is dropped. "Yes;;No" gives two answers, so a doubled separator does not use up a
    // dialog's turn.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",;", start);
        if (end == std::string::npos) end = text.size();
        const std::string piece = trimControls(text.substr(start, end - start));
        if (!piece.empty()) out.push_back(piece);
        start = end + 1;
    }
    return out;
}

}  // namespace

void setDialogHandler(DialogHandler handler) {
    std::lock_guard<std::mutex> lock(stateMutex);
    currentHandler = std::move(handler);
}

DialogButton showMessage(DialogKind kind, const std::string& text, unsigned buttons) {
    DialogRequest request;
    request.kind = kind;
    request.text = text;
    request.buttons = buttons;
    // Has to come before the locked block below, because applicationTitle takes stateMutex itself.
    if (kind == DialogKind::Plain) request.title = applicationTitle();
    // The handler is copied and called without the lock: it may wait long for the user, and it may
    // itself show a message or ask for the title, which would deadlock otherwise.
    DialogHandler handler;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        handler = currentHandler;
    }
    const DialogButton answer = handler ? handler(request) : unattendedAnswer(request);
    // Files may have changed while the dialog waited for the user: the next check of a running
    // operation reads the change reports again, as after a change of our own.
    noteOwnChange();
    return answer;
}

DialogButton showPlainMessage(const std::string& text) { return showMessage(DialogKind::Plain, text, btnOk); }

std::string dialogTitle(DialogKind kind) {
    switch (kind) {
    case DialogKind::Warning: return "Upozornenie";
    case DialogKind::Error: return "Chyba";
    case DialogKind::Information: return "Informácia";
    case DialogKind::Confirmation: return "Potvrdenie";
    case DialogKind::Plain: return applicationTitle();
    }
    return applicationTitle();
}

void setApplicationTitle(const std::string& title) {
    std::lock_guard<std::mutex> lock(stateMutex);
    currentTitle = title;
}

std::string applicationTitle() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return currentTitle;
}

DialogButton defaultButton(unsigned buttons) {
    for (DialogButton b : kButtonOrder) {
        if (buttons & b) return b;
    }
    return btnNone;
}

// A variable set to an empty text counts as unattended too; only its absence does not.
bool unattendedDialogs() { return std::getenv("UCTO_DIALOGS") != nullptr; }

DialogButton unattendedAnswer(const DialogRequest& request) {
    // A request that names no buttons is treated as offering OK, so that there is a default to
    // fall back to.
    const unsigned buttons = request.buttons ? request.buttons : unsigned(btnOk);
    const char* env = std::getenv("UCTO_DIALOGS");
    const std::vector<std::string> listed = splitAnswers(env ? env : "");
    std::string listedAnswer;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // With "Yes;No" the first dialog gets Yes, the second No, and the third finds the list
        // used up and takes its default button. Setting the same text again does not restart the
        // list.
        if (answersSource != (env ? env : "")) {
            answersSource = env ? env : "";
            answersUsed = 0;
        }
        // The entry is used up even when this dialog does not offer that button, so answers stay
        // matched to dialogs by position.
        if (answersUsed < listed.size()) listedAnswer = listed[answersUsed++];
    }
    // A listed answer the dialog does not offer falls back to its default button.
    DialogButton answer = buttonFromName(listedAnswer);
    if (!(answer & buttons)) answer = defaultButton(buttons);

    const std::string title =
        request.kind == DialogKind::Plain && !request.title.empty() ? request.title : dialogTitle(request.kind);
    std::string text = request.text;
    for (char& c : text) {
        if (c == '\r') c = '\n';
    }
    std::fprintf(stderr, "dialog %s \"%s\": %s\n  answer: %s\n", kindName(request.kind), title.c_str(), text.c_str(),
                 buttonName(answer));
    std::fflush(stderr);
    if (dialogJournal) {
        // Keeps the journal entry on one line; carriage returns have already become line feeds
        // above.
        for (char& c : text) {
            if (c == '\n') c = ' ';
        }
        const int priority = request.kind == DialogKind::Error     ? LOG_ERR
                             : request.kind == DialogKind::Warning ? LOG_WARNING
                                                                   : LOG_NOTICE;
        syslog(priority, "dialog %s \"%s\": %s (answer: %s)", kindName(request.kind), title.c_str(), text.c_str(),
               buttonName(answer));
    }
    return answer;
}

void journalUnattendedDialogs(bool on) { dialogJournal = on; }

}  // namespace plat
