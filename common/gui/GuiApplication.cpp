#include "gui/GuiApplication.h"

#include <QApplication>

#include "gui/GuiDialogs.h"
#include "gui/GuiFonts.h"
#include "gui/GuiHandOver.h"
#include "platform/Dialogs.h"

namespace gui {

void initApplication(const std::string& title) {
    plat::setApplicationTitle(title);
    QApplication::setFont(windowFont());
    installHandOver();
    installDialogs();
}

}  // namespace gui
