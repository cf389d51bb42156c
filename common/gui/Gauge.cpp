/*
 * Paints a progress bar with its percentage and gives screen readers the same figure. The
 * percentage is derived from progress_ and max_ on demand, so painting, description and change
 * test agree.
 */
#include "gui/Gauge.h"

#include <QPainter>
#include <algorithm>

namespace gui {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Priebeh"));
    describeProgress();
}

// A screen reader reads the percentage the bar shows.
void TGauge::describeProgress() { setAccessibleDescription(QString::number(percentDone()) + QStringLiteral(" %")); }

// Returns whether the shown percentage changed: with a maximum of 1000, going from 500 to 509
// stays at 50 and repaints nothing.
bool TGauge::setProgress(int value) {
    const int shownBefore = percentDone();
    progress_ = value;
    if (percentDone() == shownBefore) return false;
    describeProgress();
    update();
    return true;
}

void TGauge::setMaxValue(int value) {
    max_ = value;
    describeProgress();
    update();
}

int TGauge::percentOf(long long progress, long long maximum) {
    if (maximum <= 0 || progress <= 0) return 0;
    // Truncates, so 199 of 200 gives 99, and stays at 100 when progress passes the maximum.
    return static_cast<int>(std::min<long long>(100, progress * 100 / maximum));
}

int TGauge::percentDone() const { return percentOf(progress_, max_); }

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // drawRect's outline reaches one pixel beyond the given width and height, hence the smaller
    // rectangle.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(inner, Qt::white);
    const int filled = inner.width() * percentDone() / 100;
    const QRect bar(inner.left(), inner.top(), filled, inner.height());
    p.fillRect(bar, QColor(0, 0, 128));
    p.setPen(Qt::gray);
    p.drawRect(frame);

    // The percentage reads black on the white part and white on the navy part.
    const QString text = QString::number(percentDone()) + QStringLiteral("%");
    p.setPen(Qt::black);
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(bar);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace gui
