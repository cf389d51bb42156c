#include "gui/ProtocolListBox.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "gui/GuiFonts.h"
#include "gui/ProtocolListAccessible.h"

namespace gui {
namespace {

// Pixels between the row's edge and the highest or lowest ink of a letter.
constexpr int kRowPadding = 1;

TRowMetrics measureRow(const QFont& font) {
    // The regular and the bold face: a row must hold both.
    QFont bold = font;
    bold.setBold(true);
    int top = 0, bottom = 0;
    qreal advance = 0;
    for (const QFont& f : {font, bold}) {
        const QFontMetrics fm(f);
        top = std::min({top, -fm.ascent(), fm.tightBoundingRect(tallestLetters()).top()});
        bottom = std::max({bottom, fm.descent(), fm.tightBoundingRect(tallestLetters()).bottom() + 1});
        advance = std::max(advance, QFontMetricsF(f).horizontalAdvance(QLatin1Char('W')));
    }
    TRowMetrics m;
    m.baseline = kRowPadding - top;
    m.height = m.baseline + bottom + kRowPadding;
    m.charWidth = advance;
    return m;
}

}  // namespace

TRowMetrics rowMetricsOf(const QFont& font) {
    // Measuring shapes the test letters four times, and every painted row and every layout of
    // the list asks; a list has one font, so the last few answers are kept (GUI thread only).
    struct Known {
        QFont font;
        TRowMetrics metrics;
    };
    // Never destroyed: a font must not outlive the application's font cache at exit.
    static auto* known = new std::vector<Known>;
    for (const Known& k : *known)
        if (k.font == font) return k.metrics;
    if (known->size() >= 8) known->erase(known->begin());
    known->push_back({font, measureRow(font)});
    return known->back().metrics;
}

TProtocolListBox::TProtocolListBox(LineStyleFunction style, QWidget* parent)
    : QAbstractScrollArea(parent), style_(style) {
    setFont(protocolFont());
    metrics_ = rowMetricsOf(font());
    setFocusPolicy(Qt::StrongFocus);
    installProtocolListAccessibility();
    setAccessibleName(QStringLiteral("Protokol"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area shows or hides a bar in a call it queues whenever a range changes, that is
    // on every new line; updateScrollBars lays the bars out itself when one comes or goes.
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        disconnect(bar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));
}

int TProtocolListBox::Count() const { return int(rows_.size()); }

std::string TProtocolListBox::Line(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("protocol line " + std::to_string(index));
    return rows_[std::size_t(index)].text.toStdString();
}

QFont TProtocolListBox::lineFont(const std::string& line) const {
    QFont f = font();
    f.setBold(style_(line) != TLineStyle::Normal);
    return f;
}

QColor TProtocolListBox::lineColour(const std::string& line) const {
    if (style_(line) == TLineStyle::BoldRed) return QColor(255, 0, 0);
    return palette().color(QPalette::Active, QPalette::WindowText);
}

void TProtocolListBox::AppendRow(const std::string& line) {
    Row row{QString::fromStdString(line), TLineStyle::Normal};
    // Styled by the text as the list holds it, which Line gives back.
    row.style = style_(row.text.toStdString());
    const int length = int(row.text.size());
    rows_.push_back(std::move(row));
    countLength(length, +1);
    updateScrollBars();
    updateRow(Count() - 1);
}

void TProtocolListBox::ReplaceRow(int index, const std::string& line) {
    if (index < 0 || index >= Count()) throw std::out_of_range("protocol line " + std::to_string(index));
    Row& row = rows_[std::size_t(index)];
    const int oldLength = int(row.text.size());
    row.text = QString::fromStdString(line);
    row.style = style_(row.text.toStdString());
    const int widestBefore = widest_;
    // The new length is counted first, so that the search for a shorter longest line stops
    // at it at the latest.
    countLength(int(row.text.size()), +1);
    countLength(oldLength, -1);
    if (widest_ != widestBefore) updateScrollBars();
    updateRow(index);
}

void TProtocolListBox::ClearRows() {
    rows_.clear();
    linesOfLength_.clear();
    widest_ = 0;
    current_ = -1;
    currentSelected_ = false;
    pressedRow_ = -1;
    updateScrollBars();
    viewport()->update();
    if (QAccessible::isActive()) {
        if (auto* a = dynamic_cast<TProtocolListAccessible*>(QAccessible::queryAccessibleInterface(this)))
            a->forgetRowsFrom(0);
    }
}

void TProtocolListBox::ShowLast() {
    if (Count() == 0) return;
    setCurrentRow(Count() - 1);
}

void TProtocolListBox::setCurrentRow(int row) {
    if (row < 0 || row >= Count()) return;
    selectRow(row, true);
    ensureVisible(row);
}

QRect TProtocolListBox::rowRect(int row) const {
    const QSize contents = contentsSize();
    return QRect(-horizontalScrollBar()->value(), (row - verticalScrollBar()->value()) * metrics_.height,
                 std::max(contents.width(), viewport()->width()), metrics_.height);
}

int TProtocolListBox::rowAt(const QPoint& viewportPoint) const {
    if (viewportPoint.y() < 0 || metrics_.height <= 0) return -1;
    const int row = verticalScrollBar()->value() + viewportPoint.y() / metrics_.height;
    return row < Count() ? row : -1;
}

void TProtocolListBox::countLength(int characters, int change) {
    if (change > 0) {
        if (std::size_t(characters) >= linesOfLength_.size()) linesOfLength_.resize(std::size_t(characters) + 1, 0);
        ++linesOfLength_[std::size_t(characters)];
        widest_ = std::max(widest_, characters);
        return;
    }
    --linesOfLength_[std::size_t(characters)];
    while (widest_ > 0 && linesOfLength_[std::size_t(widest_)] == 0) --widest_;
}

QSize TProtocolListBox::contentsSize() const {
    // One fixed row height; the width of the longest line, so that every line can be scrolled
    // to its end (lines never wrap).
    return QSize(int(std::ceil(metrics_.charWidth * widest_)) + kRowPadding * 2, Count() * metrics_.height);
}

void TProtocolListBox::setScrollRanges() {
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    if (geometry().isEmpty() || Count() == 0) {
        across->setRange(0, 0);
        down->setRange(0, 0);
        return;
    }
    const QSize contents = contentsSize();
    const QSize area = viewport()->size();
    // Across by pixels, a character a step. No bar when the lines fit beside the vertical bar
    // the list is about to show: else the two bars would show and hide each other in turn.
    across->setSingleStep(std::max(1, qRound(metrics_.charWidth)));
    across->setPageStep(area.width());
    const QSize whole = contentsRect().marginsRemoved(viewportMargins()).size();
    const bool downWanted = contents.height() > whole.height();
    const bool acrossWanted = contents.width() > whole.width() - (downWanted ? down->width() : 0);
    across->setRange(0, acrossWanted ? contents.width() - area.width() : 0);
    // Down by whole rows: the value is the top row, so that a row is never cut at the top.
    down->setSingleStep(1);
    if (contents.height() <= area.height()) {
        down->setRange(0, 0);
    } else {
        const int page = area.height() / metrics_.height;
        down->setPageStep(page);
        down->setRange(0, Count() - page);
    }
}

void TProtocolListBox::updateScrollBars() {
    if (updatingScrollBars_) return;  // the viewport resized by the bars' layout below
    updatingScrollBars_ = true;
    for (int round = 0; round < 3; ++round) {
        setScrollRanges();
        const QScrollBar* across = horizontalScrollBar();
        const QScrollBar* down = verticalScrollBar();
        if ((down->maximum() > down->minimum()) == down->isVisibleTo(this) &&
            (across->maximum() > across->minimum()) == across->isVisibleTo(this))
            break;
        // A bar comes or goes: lay the bars and the viewport out now (the scroll area would do
        // it in a queued call), and set the ranges again for the viewport's new size.
        setViewportMargins(viewportMargins());
    }
    updatingScrollBars_ = false;
    // A list whose current line is its last keeps that line in view whenever its size or its
    // scroll bars change, as a window restored after an automatic run does.
    if (current_ >= 0 && current_ == Count() - 1) ensureVisible(current_);
}

int TProtocolListBox::rowsPerPage() const { return metrics_.height > 0 ? viewport()->height() / metrics_.height : 0; }

void TProtocolListBox::ensureVisible(int row) {
    const QRect rect = rowRect(row);
    const QRect area = viewport()->rect();
    if (area.contains(rect)) return;
    if (rect.top() < area.top()) {
        verticalScrollBar()->setValue(row);
    } else if (rect.bottom() > area.bottom()) {
        // The row at the bottom, with as many whole rows above it as fit.
        verticalScrollBar()->setValue(row - std::clamp(rowsPerPage(), 1, row + 1) + 1);
    }
}

void TProtocolListBox::updateRow(int row) {
    if (row < 0 || row >= Count()) return;
    const QRect rect = rowRect(row).intersected(viewport()->rect());
    if (!rect.isEmpty()) viewport()->update(rect);
}

void TProtocolListBox::selectRow(int row, bool selected) {
    if (row == current_ && selected == currentSelected_) return;
    const int before = current_;
    current_ = row;
    currentSelected_ = selected;
    updateRow(before);
    if (row != before) updateRow(row);
    if (QAccessible::isActive() && row >= 0) {
        // A screen reader follows the current line.
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(row);
        QAccessible::updateAccessibility(&selection);
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            focus.setChild(row);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

QString TProtocolListBox::currentLine() const {
    return current_ >= 0 && current_ < Count() ? rows_[std::size_t(current_)].text : QString();
}

void TProtocolListBox::paintEvent(QPaintEvent* event) {
    if (rows_.empty() || metrics_.height <= 0) return;
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const int top = verticalScrollBar()->value();
    const int first = top + std::max(0, exposed.top()) / metrics_.height;
    const int last = std::min(Count() - 1, top + std::max(0, exposed.bottom()) / metrics_.height);
    // The rows' own colours are those of an active window; a disabled list greys them.
    QPalette colours = palette();
    if (isEnabled()) colours.setCurrentColorGroup(QPalette::Active);
    QFont regular = font(), bold = font();
    bold.setBold(true);
    const QColor text = colours.color(QPalette::Active, QPalette::WindowText);
    for (int row = first; row <= last; ++row) {
        const Row& line = rows_[std::size_t(row)];
        const QRect rect = rowRect(row);
        painter.save();
        painter.setClipRect(rect);
        painter.fillRect(rect, colours.brush(isRowSelected(row) ? QPalette::Highlight : QPalette::Base));
        painter.setFont(line.style == TLineStyle::Normal ? regular : bold);
        painter.setPen(line.style == TLineStyle::BoldRed ? QColor(255, 0, 0) : text);
        // Drawn on a fixed baseline (not at the row's top), so that accents above capitals and
        // descenders stay inside the row.
        painter.drawText(QPointF(rect.left(), rect.top() + metrics_.baseline), line.text);
        painter.restore();
    }
    // The row the keyboard works on carries the focus mark while the list has the focus.
    const int focusRow = current_ >= 0 ? current_ : top;
    if (hasFocus() && focusRow >= first && focusRow <= last) {
        // A dotted line in the row's text colour, seen on a selected row as on any other.
        const QRect mark = rowRect(focusRow).intersected(viewport()->rect());
        painter.setPen(QPen(isRowSelected(focusRow) ? colours.color(QPalette::HighlightedText) : text, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(mark.adjusted(0, 0, -1, -1));
    }
}

void TProtocolListBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    updateRow(current_ >= 0 ? current_ : verticalScrollBar()->value());
}

void TProtocolListBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    updateRow(current_ >= 0 ? current_ : verticalScrollBar()->value());
}

bool TProtocolListBox::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole line, also the part scrolled out of view or beyond the list's edge.
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        if (row < 0) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), rows_[std::size_t(row)].text, viewport(), rowRect(row));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TProtocolListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TProtocolListBox::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        metrics_ = rowMetricsOf(font());
        updateScrollBars();
        viewport()->update();
    }
}

void TProtocolListBox::scrollContentsBy(int dx, int dy) {
    viewport()->scroll(dx, dy * metrics_.height);
    // The focus mark is drawn at the viewport's edges, not with the row: drawn again in place.
    if (hasFocus()) updateRow(current_ >= 0 ? current_ : verticalScrollBar()->value());
}

void TProtocolListBox::keyPressEvent(QKeyEvent* event) {
    const int count = Count();
    const int page = std::max(1, rowsPerPage() - 1);  // the row at an edge stays in view
    int row = current_;
    if (event->matches(QKeySequence::Copy)) {
        // The current line as the list shows it; the clipboard carries it as UTF-8 text.
        if (current_ >= 0) QGuiApplication::clipboard()->setText(currentLine());
        return;
    }
    // Across: a character with the arrow keys, a page with Ctrl.
    const bool byPage = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(byPage ? QAbstractSlider::SliderPageStepSub
                                                    : QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(byPage ? QAbstractSlider::SliderPageStepAdd
                                                    : QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_Up: row -= 1; break;
    case Qt::Key_Down: row += 1; break;
    case Qt::Key_PageUp: row -= page; break;
    case Qt::Key_PageDown: row += page; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count - 1; break;
    default: event->ignore(); return;
    }
    if (count == 0) {
        event->ignore();
        return;
    }
    // Without a current row, the first key makes the first row current (End the last).
    if (current_ < 0 && event->key() != Qt::Key_End) row = 0;
    setCurrentRow(std::clamp(row, 0, count - 1));
}

void TProtocolListBox::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    pressedRow_ = row;
    if (row < 0) return;
    // The row pressed becomes current and selected where it is, without scrolling; a Ctrl
    // press on the selected row takes its selection away.
    selectRow(row, !((event->modifiers() & Qt::ControlModifier) && isRowSelected(row)));
}

void TProtocolListBox::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const int row = rowAt(event->position().toPoint());
    if (row >= 0 && row != current_) setCurrentRow(row);
}

void TProtocolListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    if (row < 0 || row != pressedRow_) {
        mousePressEvent(event);
        return;
    }
    emit rowDoubleClicked(row);
}

}  // namespace gui
