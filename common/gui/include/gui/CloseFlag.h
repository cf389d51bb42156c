#pragma once
// The close flag of a window that closes itself from code: a hidden edit holding "x". Emptying
// it requests closing; the window connects the change to its handler and also runs that handler
// on every paint, so a request made before the window could close (during its creation) takes
// effect at its first paint. GUI thread only.
#include <QLineEdit>

namespace gui {

class TCloseFlag : public QLineEdit {
public:
    explicit TCloseFlag(QWidget* parent);
    bool CloseRequested() const { return text().isEmpty(); }
    void RequestClose() { setText(QString()); }
};

}  // namespace gui
