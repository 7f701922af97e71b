#pragma once

#include <QWidget>

namespace tessavo {

// Holds one widget at full height, centred across the width and never wider than a limit: on a wide
// window the space left over is shared equally by the two sides.
class CenteredBox : public QWidget {
    Q_OBJECT
public:
    CenteredBox(QWidget* content, int maxWidth, QWidget* parent = nullptr);

    QWidget* content() const { return _content; }
    int maxContentWidth() const { return _maxWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _place();

    QWidget* _content;
    int _maxWidth;
};

} // namespace tessavo
