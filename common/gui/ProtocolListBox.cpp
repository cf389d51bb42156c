#include "gui/ProtocolListBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "gui/GuiFonts.h"

namespace gui {
namespace {

// Every letter of Windows-1250 that reaches above the capitals or below the baseline: the
// row must hold them whole, accents on capitals included.
const QString& tallestLetters() {
    static const QString letters = QString::fromUtf8(
        "ÁÄÂĂÇČĎÉËĚÍÎĹĽŁŃŇÓÔÖŐŔŘŚŠŞŤŢÚŮÜŰÝŹŽŻ"
        "áäâăçčďéëěíîĺľłńňóôöőŕřśšşťţúůüűýźžż"
        "gjpqyßM");
    return letters;
}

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

ProtocolLineDelegate::ProtocolLineDelegate(LineStyleFunction style, QObject* parent)
    : QStyledItemDelegate(parent), style_(style) {}

QFont ProtocolLineDelegate::fontFor(const std::string& line, const QFont& base) const {
    QFont f = base;
    f.setBold(style_(line) != TLineStyle::Normal);
    return f;
}

QColor ProtocolLineDelegate::colourFor(const std::string& line, const QPalette& palette) const {
    if (style_(line) == TLineStyle::BoldRed) return QColor(255, 0, 0);
    return palette.color(QPalette::Active, QPalette::WindowText);
}

void ProtocolLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    const std::string line = text.toStdString();
    const TRowMetrics m = rowMetricsOf(option.font);
    painter->save();
    painter->setClipRect(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter->setFont(fontFor(line, option.font));
    painter->setPen(colourFor(line, option.palette));
    // Drawn on a fixed baseline (not at the row's top), so that accents above capitals and
    // descenders stay inside the row.
    painter->drawText(QPointF(option.rect.left(), option.rect.top() + m.baseline), text);
    painter->restore();
}

QSize ProtocolLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row has the same size (the list asks only one row): one fixed height, and the width
    // of the longest line, so that every line can be scrolled to its end (lines never wrap).
    const TRowMetrics m = rowMetricsOf(option.font);
    return QSize(int(std::ceil(m.charWidth * widestLine_)) + kRowPadding * 2, m.height);
}

TProtocolListBox::TProtocolListBox(LineStyleFunction style, QWidget* parent)
    : QListWidget(parent), delegate_(new ProtocolLineDelegate(style, this)) {
    setFont(protocolFont());
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int TProtocolListBox::rowHeight() const { return rowMetricsOf(font()).height; }

int TProtocolListBox::Count() const { return count(); }

std::string TProtocolListBox::Line(int index) const {
    const QListWidgetItem* it = item(index);
    if (!it) throw std::out_of_range("protocol line " + std::to_string(index));
    return it->text().toStdString();
}

void TProtocolListBox::AppendRow(const std::string& line) {
    const QString text = QString::fromStdString(line);
    addItem(text);
    noteLineLength(int(text.size()));
}

void TProtocolListBox::ReplaceRow(int index, const std::string& line) {
    QListWidgetItem* it = item(index);
    if (!it) throw std::out_of_range("protocol line " + std::to_string(index));
    const int oldLength = int(it->text().size());
    const QString text = QString::fromStdString(line);
    it->setText(text);
    if (text.size() < oldLength && oldLength == delegate_->widestLine()) {
        // The widest line became shorter: the extent follows the longest line left.
        int widest = 0;
        for (int i = 0; i < count(); ++i) widest = std::max(widest, int(item(i)->text().size()));
        setWidestLine(widest);
    } else {
        noteLineLength(int(text.size()));
    }
}

void TProtocolListBox::ClearRows() {
    clear();
    setWidestLine(0);
}

void TProtocolListBox::ShowLast() {
    if (count() == 0) return;
    setCurrentRow(count() - 1);
    scrollToItem(item(count() - 1));
    viewport()->update();
}

void TProtocolListBox::noteLineLength(int characters) {
    if (characters > delegate_->widestLine()) setWidestLine(characters);
}

void TProtocolListBox::setWidestLine(int characters) {
    if (characters == delegate_->widestLine()) return;
    delegate_->setWidestLine(characters);
    // The list keeps the size of its rows until it lays them out again.
    doItemsLayout();
}

void TProtocolListBox::updateGeometries() {
    // A list whose current line is its last keeps that line in view whenever its size or its
    // scroll bars change, as a window restored after an automatic run does.
    const bool followsEnd = count() > 0 && currentRow() == count() - 1;
    QListWidget::updateGeometries();
    if (followsEnd) scrollTo(currentIndex());
}

}  // namespace gui
