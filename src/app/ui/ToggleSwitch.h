#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace tessavo {

// An on/off switch: a rounded track with a round thumb that slides to the right when on. Checkable;
// `clicked(bool)` reports a change made by the user, `toggled(bool)` any change.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _animateTo(bool checked);

    // 0 with the thumb at the left (off), 1 at the right (on); between the two while it slides.
    qreal _position = 0;
    bool _hovered = false;
    QVariantAnimation* _slide;
};

} // namespace tessavo
