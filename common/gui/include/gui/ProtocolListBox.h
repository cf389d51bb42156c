#pragma once
// The protocol list control: one fixed-height row per protocol line, drawn by the program in
// the protocol font with the line colouring of its program (red bold, bold, regular; a selected
// row keeps its text colour). It is the TProtocolList that pProtokol and pProtokolTyp write to.
// It holds its lines itself and draws only the rows in view, so that adding, completing and
// showing a line costs the same however long the protocol has grown. The current row carries a
// focus mark, a row's tooltip is its whole line, Ctrl+C copies the current line, the arrows
// scroll across by a character (with Ctrl by a page), and screen readers read the lines through
// TProtocolListAccessible.
// GUI thread only (pProtokol carries a worker's call over).
#include <QAbstractScrollArea>
#include <QString>
#include <string>
#include <vector>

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

class TProtocolListBox : public QAbstractScrollArea, public TProtocolList {
    Q_OBJECT
public:
    TProtocolListBox(LineStyleFunction style, QWidget* parent = nullptr);

    int Count() const override;
    std::string Line(int index) const override;
    void ShowLast() override;

    // The current row, which the keyboard, a click and ShowLast move (-1: none). Making a row
    // current selects it and scrolls it into view.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    bool isRowSelected(int row) const { return row == current_ && currentSelected_; }
    // The current line's text; empty without a current row.
    QString currentLine() const;
    // Where a row lies in the viewport (outside it when scrolled out of view); rows are as wide
    // as the longest line or the viewport, whichever is wider.
    QRect rowRect(int row) const;
    // The row at a point of the viewport, -1 where there is none.
    int rowAt(const QPoint& viewportPoint) const;
    int rowHeight() const { return metrics_.height; }

    // The font and colour a line is drawn in.
    QFont lineFont(const std::string& line) const;
    QColor lineColour(const std::string& line) const;
    // The length in characters of the longest line, which sets the horizontal extent.
    int widestLine() const { return widest_; }

signals:
    void rowDoubleClicked(int row);

protected:
    void AppendRow(const std::string& line) override;
    void ReplaceRow(int index, const std::string& line) override;
    void ClearRows() override;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Row {
        QString text;
        TLineStyle style;
    };

    void countLength(int characters, int change);
    QSize contentsSize() const;
    int rowsPerPage() const;
    void updateScrollBars();
    void setScrollRanges();
    void ensureVisible(int row);
    void updateRow(int row);
    void selectRow(int row, bool selected);

    LineStyleFunction style_;
    TRowMetrics metrics_;
    std::vector<Row> rows_;
    // How many lines have each length in characters: the longest is found again without a
    // pass over the rows when it is shortened.
    std::vector<int> linesOfLength_;
    int widest_ = 0;
    int current_ = -1;
    bool currentSelected_ = false;
    int pressedRow_ = -1;
    bool updatingScrollBars_ = false;
};

}  // namespace gui
