#pragma once
// What a screen reader gets of the protocol list: a list (role List) whose children are its
// lines (role ListItem, the line's text as name), the current line focused and selected. The
// list draws its lines itself, so Qt's accessibility knows nothing of them without this.
// GUI thread only.
#include <QAccessibleWidget>
#include <map>

namespace gui {

class TProtocolListBox;

// Installs the factory that gives every protocol list this interface; once per program.
void installProtocolListAccessibility();

class TProtocolListAccessible : public QAccessibleWidget {
public:
    explicit TProtocolListAccessible(TProtocolListBox* list);
    ~TProtocolListAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;

    TProtocolListBox* list() const;
    // The list's lines changed (cleared): interfaces of rows that are gone are released.
    void forgetRowsFrom(int row);

private:
    // One interface per row asked for, kept with its registered id until its row goes.
    mutable std::map<int, QAccessible::Id> rows_;
};

}  // namespace gui
