#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace tessavo {

// Screens laid over a base screen, the newest on top, each taking the base's place in its window. While a
// page covers it the base is only hidden: it keeps its widgets and state, and is seen again as it was
// when the last page is removed.
class PageStack : public QWidget {
    Q_OBJECT
public:
    // `base` must already sit in its window (it has a parent widget); the stack becomes that parent's child.
    explicit PageStack(QWidget* base);

    QWidget* base() const { return _base; }
    int depth() const;
    // The page on top, or null when only the base is shown.
    QWidget* top() const;

    // Lays `page` over everything shown so far and gives it the keyboard focus. The stack owns it.
    void push(QWidget* page);

public slots:
    // Removes the top page and deletes it (later: the caller may be one of its own buttons).
    void pop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _fitToHost();

    QWidget* _base;
    QStackedLayout* _pages;
    // Where the base sat in its parent when the first page covered it, as distances from the edges.
    QMargins _baseMargins;
    QPointer<QWidget> _focusBeforeCover;
};

} // namespace tessavo
