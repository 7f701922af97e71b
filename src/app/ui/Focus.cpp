#include "ui/Focus.h"

#include <QApplication>
#include <QWidget>

namespace tessavo {

namespace {

bool takesTabFocus(const QWidget* container, const QWidget* widget) {
    return widget != container && container->isAncestorOf(widget) && widget->isVisibleTo(container) &&
           widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

} // namespace

bool focusFirstWithin(QWidget* container) {
    for (QWidget* w = container->nextInFocusChain(); w != container; w = w->nextInFocusChain()) {
        if (takesTabFocus(container, w)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    container->setFocus(Qt::OtherFocusReason);
    return container->hasFocus();
}

bool moveFocusWithin(QWidget* container, bool next) {
    QWidget* start = QApplication::focusWidget();
    if (!start || !(start == container || container->isAncestorOf(start)))
        return focusFirstWithin(container);
    // The focus chain is a ring over the whole window; walk it once, skipping what lies outside.
    QWidget* w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (takesTabFocus(container, w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != start);
    return false;
}

} // namespace tessavo
