#pragma once

#include <QWidget>

class QPlainTextEdit;
class QToolButton;

namespace tessavo {

class HomePageState;

// The console-like activity log: a fixed header with the clear button above the lines, oldest first.
// The text view lays out only the lines in view and is told only of the rows the log adds, so neither
// grows in cost with the length of the log.
class LogPanel : public QWidget {
    Q_OBJECT
public:
    explicit LogPanel(HomePageState& state, QWidget* parent = nullptr);

    // Shows the newest lines, once the view has been laid out (it may have been hidden until now).
    void scrollToEnd();

    QPlainTextEdit* view() const { return _view; }
    QToolButton* clearButton() const { return _clear; }

private:
    // Appends the log's rows first to last without moving the scroll position.
    void append(int first, int last);

    HomePageState& _state;
    QPlainTextEdit* _view;
    QToolButton* _clear;
};

} // namespace tessavo
