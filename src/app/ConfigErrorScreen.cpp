#include "ConfigErrorScreen.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessavo {

ConfigErrorScreen::ConfigErrorScreen(const QString& errorText, std::function<void(int)> exitProcess,
                                     QWidget* parent, std::function<void()> reset)
    : QWidget(parent)
    , _heading(new QLabel(QStringLiteral("配置错误")))
    , _content(new QLabel(errorText))
    , _exit(new QPushButton(QStringLiteral("退出"))) {
    if (!exitProcess)
        exitProcess = [](int code) { QCoreApplication::exit(code); };

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("errorPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMaximumWidth(560);

    QFont headingFont = _heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.5);
    _heading->setFont(headingFont);

    // Parser excerpts line up only in a fixed-width font, and the text must be copyable for support.
    _content->setWordWrap(true);
    _content->setTextFormat(Qt::PlainText);
    _content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _content->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* scroll = new QScrollArea;
    scroll->setWidget(_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);

    _exit->setFlat(true);
    _exit->setDefault(true);
    setFocusProxy(_exit);
    connect(_exit, &QPushButton::clicked, this, [exitProcess] { exitProcess(0); });

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    if (reset) {
        _reset = new QPushButton(QStringLiteral("重置设置"));
        _reset->setFlat(true);
        _reset->setToolTip(QStringLiteral("把损坏的设置文件改名保留，以默认设置启动"));
        connect(_reset, &QPushButton::clicked, this, [reset] { reset(); });
        actions->addWidget(_reset);
    }
    actions->addWidget(_exit);

    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 24, 24, 16);
    panelLayout->setSpacing(16);
    panelLayout->addWidget(_heading);
    panelLayout->addWidget(scroll, 1);
    panelLayout->addLayout(actions);

    auto* layout = new QHBoxLayout(this);
    layout->addStretch();
    auto* column = new QVBoxLayout;
    column->addStretch();
    column->addWidget(panel);
    column->addStretch();
    layout->addLayout(column, 1);
    layout->addStretch();
}

} // namespace tessavo
