#include "gui/LabelRepaint.h"

#include <QFontMetricsF>
#include <QLabel>
#include <algorithm>
#include <cmath>

namespace gui {

namespace {

// The label draws its text as one line from the left edge of its contents, so a character's
// place depends only on the characters before it (the window fonts are laid out without shaping).
bool drawsPlainLineFromTheLeft(const QLabel& label, const QString& before, const QString& after) {
    const auto simple = [](const QString& s) {
        return !s.contains(QLatin1Char('&')) && !s.contains(QLatin1Char('\t')) && !s.contains(QLatin1Char('\n'));
    };
    return label.textFormat() == Qt::PlainText && !label.wordWrap() && label.indent() <= 0 && label.margin() == 0 &&
           (label.alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft &&
           label.layoutDirection() == Qt::LeftToRight && !label.testAttribute(Qt::WA_UpdatesDisabled) &&
           label.isVisible() && simple(before) && simple(after);
}

}  // namespace

void setTextAndRepaintChange(QLabel* label, const QString& text) {
    const QString before = label->text();
    if (!drawsPlainLineFromTheLeft(*label, before, text)) {
        label->setText(text);
        label->repaint();
        return;
    }
    qsizetype same = 0;
    while (same < before.size() && same < text.size() && before[same] == text[same]) ++same;
    // One character more is drawn again, and whatever a glyph may reach to the left of its place.
    same = std::max<qsizetype>(0, same - 1);
    if (same > 0 && text[same - 1].isHighSurrogate()) --same;
    const QFontMetricsF metrics(label->font());
    const qreal reach = std::min<qreal>(0, metrics.minLeftBearing()) - 2;
    const int from =
        std::max(0, int(std::floor(label->contentsRect().left() + metrics.horizontalAdvance(text.left(same)) + reach)));
    // Without the whole-label update setText asks for: the repaint below draws what changed.
    label->setAttribute(Qt::WA_UpdatesDisabled, true);
    label->setText(text);
    label->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (from < label->width()) label->repaint(QRect(from, 0, label->width() - from, label->height()));
}

}  // namespace gui
