/*
 * Shows the protocol list to assistive technology as a list with one child per line. A row's
 * interface is made when child first asks for it, registered with QAccessible and found again by
 * the id in rows_. It holds no text and reads the list box at each query, so it turns invalid once
 * the list has too few lines. forgetRowsFrom destroys the rows; the list box calls it on clearing,
 * and the destructor calls it since rows point back to their list.
 */
#include "gui/ProtocolListAccessible.h"

#include <QAccessible>
#include <QScrollBar>

#include "gui/ProtocolListBox.h"

namespace gui {
namespace {

// One line of the protocol.
class TProtocolRowAccessible : public QAccessibleInterface {
public:
    TProtocolRowAccessible(TProtocolListAccessible* list, int row) : list_(list), row_(row) {}

    // The widget is tested first: list() has none to give once the list box is gone.
    bool isValid() const override { return list_->isValid() && row_ < list_->list()->Count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_->window(); }
    QAccessibleInterface* parent() const override { return list_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        // Validity comes first because Line throws for an index beyond the last line.
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return QString();
        return QString::fromStdString(list_->list()->Line(row_));
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const TProtocolListBox* l = list_->list();
        s.selectable = true;
        s.focusable = true;
        s.readOnly = true;
        s.selected = l->isRowSelected(row_);
        s.focused = l->hasFocus() && l->currentRow() == row_;
        // A row partly in view still counts as visible.
        s.invisible = !l->rowRect(row_).intersects(l->viewport()->rect());
        s.offscreen = s.invisible;
        return s;
    }

    QRect rect() const override {
        if (!isValid()) return QRect();
        const TProtocolListBox* l = list_->list();
        const QRect r = l->rowRect(row_).intersected(l->viewport()->rect());
        return QRect(l->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    int row() const { return row_; }

private:
    TProtocolListAccessible* list_;
    int row_;
};

QAccessibleInterface* protocolListFactory(const QString&, QObject* object) {
    auto* list = qobject_cast<TProtocolListBox*>(object);
    return list ? new TProtocolListAccessible(list) : nullptr;
}

}  // namespace

void installProtocolListAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(protocolListFactory);
        return true;
    }();
    (void)installed;
}

TProtocolListAccessible::TProtocolListAccessible(TProtocolListBox* list) : QAccessibleWidget(list, QAccessible::List) {}

TProtocolListAccessible::~TProtocolListAccessible() { forgetRowsFrom(0); }

TProtocolListBox* TProtocolListAccessible::list() const { return static_cast<TProtocolListBox*>(widget()); }

int TProtocolListAccessible::childCount() const { return list()->Count(); }

QAccessibleInterface* TProtocolListAccessible::child(int index) const {
    // focusChild and childAt pass on the -1 that the list box gives for no row, and rely on the
    // null returned here.
    if (index < 0 || index >= childCount()) return nullptr;
    auto it = rows_.find(index);
    if (it == rows_.end()) {
        auto* row = new TProtocolRowAccessible(const_cast<TProtocolListAccessible*>(this), index);
        it = rows_.emplace(index, QAccessible::registerAccessibleInterface(row)).first;
    }
    return QAccessible::accessibleInterface(it->second);
}

int TProtocolListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // The cast below is sound only for rows made by child. The role is tested as well as the
    // parent because the list's scroll bars and viewport are child widgets too.
    if (!child || child->parent() != this || child->role() != QAccessible::ListItem) return -1;
    return static_cast<const TProtocolRowAccessible*>(child)->row();
}

QAccessibleInterface* TProtocolListAccessible::focusChild() const {
    if (!list()->hasFocus()) return nullptr;
    return child(list()->currentRow());
}

QAccessibleInterface* TProtocolListAccessible::childAt(int x, int y) const {
    // rowAt looks at the vertical position only, so a point beside a line still finds it.
    const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
    return child(list()->rowAt(at));
}

QString TProtocolListAccessible::text(QAccessible::Text t) const {
    // The value is the current line, which a screen reader reads when the list takes the focus.
    if (t == QAccessible::Value) {
        const int row = list()->currentRow();
        return row >= 0 ? QString::fromStdString(list()->Line(row)) : QString();
    }
    return QAccessibleWidget::text(t);
}

void TProtocolListAccessible::forgetRowsFrom(int row) {
    // rows_ is ordered by index: with rows 1, 3 and 7 held, forgetRowsFrom(3) deletes 3 and 7 and
    // keeps 1. The interface goes before the entry, which holds its id.
    for (auto it = rows_.lower_bound(row); it != rows_.end();) {
        QAccessible::deleteAccessibleInterface(it->second);
        it = rows_.erase(it);
    }
}

}  // namespace gui
