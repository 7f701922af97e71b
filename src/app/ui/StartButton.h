#pragma once

#include <QPushButton>
#include <QTimer>

namespace tessavo {

// "开始打印" with a print icon ("生成预览" in preview mode); while printing, disabled, "打印中..." and a
// small spinning ring.
class StartButton : public QPushButton {
    Q_OBJECT
public:
    explicit StartButton(QWidget* parent = nullptr);

    void setPrinting(bool printing);
    void setPreview(bool preview);

private:
    void drawRing();

    QString idleText() const;

    bool _printing = false;
    bool _preview = false;
    int _angle = 0;
    QTimer _spin;
};

} // namespace tessavo
