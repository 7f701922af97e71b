#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace tessavo {

// The bar across the top of a screen: an optional control at the left (a back button), the screen's
// title, and controls pushed to the right.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return _title; }
    void setLeading(QWidget* control);
    void addControl(QWidget* control);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* _row;
    QLabel* _title;
    QWidget* _leading = nullptr;
};

} // namespace tessavo
