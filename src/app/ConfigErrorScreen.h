#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tessavo {

// Shown in place of the whole application when the configuration or the preferences cannot be loaded.
class ConfigErrorScreen : public QWidget {
    Q_OBJECT
public:
    // `exitProcess` ends the process with the given code; the default quits the event loop. With
    // `reset`, a "重置设置" button beside 退出 calls it.
    explicit ConfigErrorScreen(const QString& errorText, std::function<void(int)> exitProcess = {},
                               QWidget* parent = nullptr, std::function<void()> reset = {});

    QLabel* heading() const { return _heading; }
    QLabel* content() const { return _content; }
    QPushButton* exitButton() const { return _exit; }
    // Null without a reset.
    QPushButton* resetButton() const { return _reset; }

private:
    QLabel* _heading;
    QLabel* _content;
    QPushButton* _exit;
    QPushButton* _reset = nullptr;
};

} // namespace tessavo
