#include "gui/ProtocolListBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <stdexcept>

#include "gui/GuiFonts.h"

namespace gui {
namespace {
constexpr int kWidestLine = 100;  // characters
}  // namespace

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
    painter->save();
    painter->setClipRect(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    painter->setFont(fontFor(line, option.font));
    painter->setPen(colourFor(line, option.palette));
    painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
}

QSize ProtocolLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every row has the same size (the list asks only one row): one fixed height, and room for
    // the widest protocol line, so that a long line can be scrolled into view.
    const QFontMetrics fm(option.font);
    return QSize(fm.horizontalAdvance(QLatin1Char('W')) * kWidestLine, fm.height());
}

TProtocolListBox::TProtocolListBox(LineStyleFunction style, QWidget* parent)
    : QListWidget(parent), delegate_(new ProtocolLineDelegate(style, this)) {
    setFont(protocolFont());
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int TProtocolListBox::rowHeight() const { return QFontMetrics(font()).height(); }

int TProtocolListBox::Count() const { return count(); }

std::string TProtocolListBox::Line(int index) const {
    const QListWidgetItem* it = item(index);
    if (!it) throw std::out_of_range("protocol line " + std::to_string(index));
    return it->text().toStdString();
}

void TProtocolListBox::Append(const std::string& line) { addItem(QString::fromStdString(line)); }

void TProtocolListBox::Replace(int index, const std::string& line) {
    QListWidgetItem* it = item(index);
    if (!it) throw std::out_of_range("protocol line " + std::to_string(index));
    it->setText(QString::fromStdString(line));
}

void TProtocolListBox::Clear() { clear(); }

void TProtocolListBox::ShowLast() {
    if (count() == 0) return;
    setCurrentRow(count() - 1);
    scrollToItem(item(count() - 1));
    viewport()->update();
}

}  // namespace gui
