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

// The geometry of a protocol row in a font: its fixed height, where the baseline lies in it
// (every Windows-1250 letter, regular or bold, fits between the row's edges) and the width of
// one character (the font has a fixed pitch).
struct TRowMetrics {
    int height = 0;
    int baseline = 0;
    qreal charWidth = 0;
};
TRowMetrics rowMetricsOf(const QFont& font);

// Draws one protocol row (the list's ListBoxDrawItem).
class ProtocolLineDelegate : public QStyledItemDelegate {
public:
    ProtocolLineDelegate(LineStyleFunction style, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The font and colour of a line as drawn.
    QFont fontFor(const std::string& line, const QFont& base) const;
    QColor colourFor(const std::string& line, const QPalette& palette) const;

    // The length in characters of the longest line, which sets the list's horizontal extent.
    int widestLine() const { return widestLine_; }
    void setWidestLine(int characters) { widestLine_ = characters; }

private:
    LineStyleFunction style_;
    int widestLine_ = 0;
};

class TProtocolListBox : public QListWidget, public TProtocolList {
public:
    TProtocolListBox(LineStyleFunction style, QWidget* parent = nullptr);

    int Count() const override;
    std::string Line(int index) const override;
    void ShowLast() override;

    ProtocolLineDelegate* lineDelegate() const { return delegate_; }
    int rowHeight() const;

protected:
    void updateGeometries() override;
    void AppendRow(const std::string& line) override;
    void ReplaceRow(int index, const std::string& line) override;
    void ClearRows() override;

private:
    void noteLineLength(int characters);
    void setWidestLine(int characters);

    ProtocolLineDelegate* delegate_;
};

}  // namespace gui
