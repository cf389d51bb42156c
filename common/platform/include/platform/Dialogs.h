#pragma once
// The dialog service: the core calls showMessage and gets the chosen button back.
// Implementations: the Qt dialogs of the programs, a scripted one for tests, and the unattended
// one (UCTO_DIALOGS). The caller may be any thread; the service shows the dialog on the GUI
// thread and the caller waits.
#include <functional>
#include <string>

namespace plat {

enum class DialogKind { Warning, Error, Information, Confirmation, Plain };

enum DialogButton : unsigned {
    btnNone = 0,
    btnOk = 1,
    btnYes = 2,
    btnNo = 4,
    btnAbort = 8,
    btnRetry = 16,
    btnCancel = 32
};

struct DialogRequest {
    DialogKind kind = DialogKind::Information;
    std::string text;  // "\r" breaks a line
    unsigned buttons = btnOk;
    std::string title;  // only for DialogKind::Plain (the application title)
};

using DialogHandler = std::function<DialogButton(const DialogRequest&)>;

// Installs the handler (replacing the previous one). Without a handler, the unattended
// service answers (see unattendedAnswer).
void setDialogHandler(DialogHandler handler);

// Shows a dialog and returns the button chosen.
DialogButton showMessage(DialogKind kind, const std::string& text, unsigned buttons = btnOk);
// The plain message box titled with the application title.
DialogButton showPlainMessage(const std::string& text);

// The Slovak title of a kind: "Upozornenie", "Chyba", "Informácia", "Potvrdenie", or the
// application title for a plain box.
std::string dialogTitle(DialogKind kind);
void setApplicationTitle(const std::string& title);
std::string applicationTitle();

// The default button of a request: the first of OK, Yes, Retry... in the order the dialog
// shows them (OK, Yes, No, Abort, Retry, Cancel) -- the first button.
DialogButton defaultButton(unsigned buttons);

// True when UCTO_DIALOGS is set: dialogs answer by themselves (printing kind, title and text to
// standard error) with the listed answers in order ("Retry,Retry,Abort"), then the default.
bool unattendedDialogs();
DialogButton unattendedAnswer(const DialogRequest& request);
// Once set (by a program's unattended run), each unattended dialog also goes to the system log
// (syslog(3), facility LOG_USER), so that the reason of a refused run is found there.
void journalUnattendedDialogs(bool on);

}  // namespace plat
