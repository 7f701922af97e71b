#pragma once

#include <QWidget>

class QLabel;

namespace tessavo {

class ToggleSwitch;

// A setting as one row: a title, a smaller subtitle below it and a switch at the right. A click anywhere
// on the row works the switch, as a click on the switch itself does.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    bool isChecked() const;
    // Shows `checked` without reporting it as the user's change.
    void setChecked(bool checked);

    ToggleSwitch* toggle() const { return _switch; }
    QLabel* titleLabel() const { return _title; }
    QLabel* subtitleLabel() const { return _subtitle; }

signals:
    // The user asked for the switch to show `checked` (by the row or by the switch).
    void clicked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* _title;
    QLabel* _subtitle;
    ToggleSwitch* _switch;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace tessavo
