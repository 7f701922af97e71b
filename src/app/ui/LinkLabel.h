#pragma once

#include <QLabel>

namespace tessavo {

// Text that acts as a web link: link colour, underlined, a pointing hand over it. It opens nothing by
// itself; whoever shows it decides what a click does.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    // A left click (press and release on the text), or Enter or Space while it has keyboard focus.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool _pressed = false;
};

} // namespace tessavo
