/*
 * Builds a hidden line edit, holding "x", that takes no focus.
 */
#include "gui/CloseFlag.h"

namespace gui {

TCloseFlag::TCloseFlag(QWidget* parent) : QLineEdit(QStringLiteral("x"), parent) {
    setVisible(false);
    setFocusPolicy(Qt::NoFocus);
}

}  // namespace gui
