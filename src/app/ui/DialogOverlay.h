#pragma once

#include <QPointer>
#include <QWidget>

namespace tessavo {

// A modal layer over a whole window: everything behind it dimmed and out of reach of mouse and keyboard,
// one card in the middle. A click on the dimmed area, or Escape, dismisses it. Lives inside the window
// (not as a window of its own), so it moves and resizes with it on every system.
class DialogOverlay : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `card`; `host` is the widget to cover, normally the main window.
    DialogOverlay(QWidget* card, QWidget* host);

    QWidget* card() const { return _card; }
    // The card's rectangle with its rounded background, in this layer's coordinates.
    QRect cardRect() const;

    // Shows the layer over the host and puts the keyboard focus into the card. Returns at once.
    void open();

public slots:
    // Hides the layer and deletes it with its card (later: the caller may be one of the card's buttons).
    void dismiss();

signals:
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* _card;
    QPointer<QWidget> _focusBefore;
    bool _pressedOutside = false;
    bool _dismissed = false;
};

} // namespace tessavo
