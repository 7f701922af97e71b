#pragma once

#include <QPushButton>
#include <QTimer>

namespace tessavo {

// "开始打印" with a print icon; while printing, disabled, "打印中..." and a small spinning ring.
class StartButton : public QPushButton {
    Q_OBJECT
public:
    explicit StartButton(QWidget* parent = nullptr);

    void setPrinting(bool printing);

private:
    void drawRing();

    bool _printing = false;
    int _angle = 0;
    QTimer _spin;
};

} // namespace tessavo
