#include "gui/GuiFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace gui {
namespace {

QString firstInstalled(const QStringList& families) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& f : families) {
        if (installed.contains(f, Qt::CaseInsensitive)) return f;
    }
    return families.last();
}

}  // namespace

QFont windowFont() {
    QFont f(firstInstalled({"Tahoma", "Liberation Sans", "DejaVu Sans"}));
    f.setPointSize(8);
    return f;
}

QFont protocolFont() {
    QFont f(firstInstalled({"Courier New", "Liberation Mono", "DejaVu Sans Mono"}));
    f.setPixelSize(12);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    return f;
}

}  // namespace gui
