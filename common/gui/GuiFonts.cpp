#include "gui/GuiFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace gui {
namespace {

// Debian's fonts-wine ships Tahoma's metric-compatible free twin outside the font
// configuration's folders; the program loads it itself.
const char* const kTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};

void loadTahomaOnce() {
    static const bool loaded = [] {
        if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) return true;
        for (const char* file : kTahomaFiles) {
            if (QFile::exists(QString::fromLatin1(file))) QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        }
        return true;
    }();
    (void)loaded;
}

QString firstInstalled(const QStringList& families) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& f : families) {
        if (installed.contains(f, Qt::CaseInsensitive)) return f;
    }
    return families.last();
}

}  // namespace

QFont windowFont() {
    loadTahomaOnce();
    QFont f(firstInstalled({"Tahoma", "Liberation Sans", "DejaVu Sans"}));
    f.setPointSize(8);
    // Slovak text needs no shaping: its glyphs are drawn as the font has them, as the Windows
    // controls the windows follow draw them, and the step label, new with every table, is laid
    // out several times faster.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QFont boldWindowFont(const QFont& font) {
    QFont f = font;
    f.setBold(true);
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::NoAntialias));
    return f;
}

QFont protocolFont() {
    QFont f(firstInstalled({"Courier New", "Liberation Mono", "DejaVu Sans Mono"}));
    f.setPixelSize(12);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    // Whole-pixel advances, as the protocol was laid out for: a 66-character line is 462
    // pixels wide and fits the list beside its scroll bar (fractional advances make it 475).
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferNoShaping);  // a fixed-pitch font has nothing to shape
    return f;
}

const QString& tallestLetters() {
    static const QString letters = QString::fromUtf8(
        "ÁÄÂĂÇČĎÉËĚÍÎĹĽŁŃŇÓÔÖŐŔŘŚŠŞŤŢÚŮÜŰÝŹŽŻ"
        "áäâăçčďéëěíîĺľłńňóôöőŕřśšşťţúůüűýźžż"
        "gjpqyßM");
    return letters;
}

QMargins inkOverhang(const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    int above = 0, below = 0;
    for (const QFont& f : {font, bold}) {
        const QFontMetrics fm(f);
        const QRect ink = fm.tightBoundingRect(tallestLetters());
        above = std::max(above, -ink.top() - fm.ascent());
        below = std::max(below, ink.bottom() + 1 - fm.descent());
    }
    return QMargins(0, above, 0, below);
}

}  // namespace gui
