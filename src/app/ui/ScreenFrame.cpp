#include "ui/ScreenFrame.h"

#include "ui/AppBar.h"
#include "ui/ColorScheme.h"
#include "ui/IconButton.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tessavo {

ScreenFrame ScreenFrame::build(QWidget* screen, const QString& title) {
    ScreenFrame frame;
    frame.appBar = new AppBar(title);
    frame.back = new IconButton(Icon::Back, QStringLiteral("返回"));
    frame.back->setObjectName(QStringLiteral("backButton"));
    frame.appBar->setLeading(frame.back);

    frame.body = new QVBoxLayout;
    frame.body->setContentsMargins(24, 16, 24, 12);
    frame.body->setSpacing(12);

    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(frame.appBar);
    column->addLayout(frame.body, 1);
    return frame;
}

QLabel* ScreenFrame::secondaryLabel(const QWidget* screen) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    QPalette secondary = label->palette();
    secondary.setColor(QPalette::WindowText, ColorScheme::forPalette(screen->palette()).onSurfaceVariant);
    label->setPalette(secondary);
    return label;
}

} // namespace tessavo
