#include "ui/PageStack.h"

#include "ui/Focus.h"

#include <QApplication>
#include <QEvent>
#include <QStackedLayout>

namespace tessavo {

PageStack::PageStack(QWidget* base)
    : QWidget(base->parentWidget())
    , _base(base)
    , _pages(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("pageStack"));
    _pages->setContentsMargins(0, 0, 0, 0);
    hide();
    parentWidget()->installEventFilter(this);
}

int PageStack::depth() const {
    return _pages->count();
}

QWidget* PageStack::top() const {
    return depth() ? _pages->widget(depth() - 1) : nullptr;
}

void PageStack::push(QWidget* page) {
    if (depth() == 0) {
        // The base's place is measured while it is still laid out: once hidden, its window's layout no
        // longer moves it.
        const QRect placed = _base->geometry();
        const QSize host = parentWidget()->size();
        _baseMargins = QMargins(placed.left(), placed.top(), host.width() - placed.right() - 1,
                                host.height() - placed.bottom() - 1);
        _focusBeforeCover = QApplication::focusWidget();
        _fitToHost();
    }
    // Pages stay opaque so that nothing below shows through where a page draws no background.
    page->setAutoFillBackground(true);
    _pages->addWidget(page);
    _pages->setCurrentWidget(page);
    show();
    raise();
    _base->hide();
    focusFirstWithin(page);
}

void PageStack::pop() {
    QWidget* page = top();
    if (!page)
        return;
    _pages->removeWidget(page);
    page->hide();
    page->deleteLater();
    if (depth() > 0) {
        focusFirstWithin(top());
        return;
    }
    hide();
    _base->show();
    if (_focusBeforeCover)
        _focusBeforeCover->setFocus(Qt::OtherFocusReason);
}

bool PageStack::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && depth() > 0)
        _fitToHost();
    return QWidget::eventFilter(watched, event);
}

void PageStack::_fitToHost() {
    setGeometry(parentWidget()->rect().marginsRemoved(_baseMargins));
}

} // namespace tessavo
