#pragma once
// The Qt message dialogs behind the dialog service of the platform layer.
// installDialogs may be called on the GUI thread only; the installed service may be called from
// any thread: a worker's dialog is shown on the GUI thread while the worker waits.
#include <QFont>
#include <QString>

#include "platform/Dialogs.h"

class QLabel;
class QMessageBox;

namespace gui {

// Installs the Qt dialog service. With UCTO_DIALOGS set, the service shows nothing and answers
// through the unattended service of the platform layer.
void installDialogs();

// The caption of a button, with its accelerator ("&Áno").
QString buttonCaption(plat::DialogButton button);
// The text as shown: every "\r" becomes a line break, and paths are kept whole (see below).
QString displayText(const std::string& text);
// The widest path, in pixels, that a dialog keeps on one line: the box grows to hold it.
inline constexpr int kWidestPathLine = 500;
// The text with every Windows path (C:\...) joined so that a line never breaks inside it;
// a path wider than kWidestPathLine in the font may break only after one of its separators.
// The joiners are invisible and take no room.
QString keepPathsWhole(const QString& text, const QFont& font);
// The message box's text label; null if the toolkit names it otherwise.
QLabel* messageLabel(const QMessageBox& box);
// Makes a message box draw every letter of its text whole (accents above capitals included) and
// wide enough for its title in the window manager's caption.
void fitTextAndTitle(QMessageBox& box);
// Shows the dialog modally and returns the button chosen (GUI thread only).
plat::DialogButton execMessageBox(const plat::DialogRequest& request);

// The property that marks the message boxes of this service, so that a window can tell a
// return from one of them from a real change of the active window.
inline constexpr const char* kMessageBoxProperty = "uctoMessageBox";

}  // namespace gui
