#include "gui/GuiApplication.h"

#include <QApplication>
#include <QProxyStyle>

#include "gui/GuiDialogs.h"
#include "gui/GuiFonts.h"
#include "gui/GuiHandOver.h"
#include "platform/Dialogs.h"

namespace gui {

namespace {

// Accelerators are shown underlined at all times ("&Prerušiť"), as the windows were designed,
// also where the desktop's theme would show them only while Alt is held.
class TUnderlinedAccelerators : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_UnderlineShortcut) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

void initApplication(const std::string& title) {
    plat::setApplicationTitle(title);
    QApplication::setStyle(new TUnderlinedAccelerators);
    QApplication::setFont(windowFont());
    installHandOver();
    installDialogs();
}

}  // namespace gui
