#pragma once
// Drawing a label's new text at once without drawing again what stays the same.
#include <QString>

class QLabel;

namespace gui {

// Sets the label's text and draws it at once, as repaint() does, but only from a little before
// the first character that differs from the text shown so far: a step's caption mostly repeats
// the one before (the database, the year), and drawing text is most of what a step costs the
// window. The pixels are those of a whole repaint. A label this cannot tell the text's places in
// (not one line of plain text from the left edge) is drawn whole.
void setTextAndRepaintChange(QLabel* label, const QString& text);

}  // namespace gui
