#pragma once
// The protocol list control: one fixed-height row per protocol line, drawn by the program in
// the protocol font with the line colouring of its program (red bold, bold, regular; a selected
// row keeps its text colour). It is the TProtocolList that pProtokol and pProtokolTyp write to.
// GUI thread only (pProtokol carries a worker's call over).
#include <QListWidget>
#include <QStyledItemDelegate>
#include <string>

#include "ProtocolList.h"
#include "uFunkcie.h"

namespace gui {

using LineStyleFunction = TLineStyle (*)(const std::string& line);

// Draws one protocol row (the list's ListBoxDrawItem).
class ProtocolLineDelegate : public QStyledItemDelegate {
public:
    ProtocolLineDelegate(LineStyleFunction style, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The font and colour of a line as drawn.
    QFont fontFor(const std::string& line, const QFont& base) const;
    QColor colourFor(const std::string& line, const QPalette& palette) const;

private:
    LineStyleFunction style_;
};

class TProtocolListBox : public QListWidget, public TProtocolList {
public:
    TProtocolListBox(LineStyleFunction style, QWidget* parent = nullptr);

    int Count() const override;
    std::string Line(int index) const override;
    void Append(const std::string& line) override;
    void Replace(int index, const std::string& line) override;
    void Clear() override;
    void ShowLast() override;

    ProtocolLineDelegate* lineDelegate() const { return delegate_; }
    int rowHeight() const;

private:
    ProtocolLineDelegate* delegate_;
};

}  // namespace gui
