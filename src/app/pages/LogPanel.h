#pragma once

#include <QWidget>

class QPlainTextEdit;
class QToolButton;

namespace tessavo {

class HomePageState;

// The console-like activity log: a fixed header with the clear button above the lines, oldest first.
// The text view lays out only the lines in view, and a sync appends only the lines it has not shown
// yet, so neither grows in cost with the length of the log.
class LogPanel : public QWidget {
    Q_OBJECT
public:
    explicit LogPanel(HomePageState& state, QWidget* parent = nullptr);

    // Brings the view up to the state's log without moving its scroll position.
    void sync();
    // Shows the newest lines, once the view has been laid out (it may have been hidden until now).
    void scrollToEnd();

    QPlainTextEdit* view() const { return _view; }
    QToolButton* clearButton() const { return _clear; }

private:
    HomePageState& _state;
    QPlainTextEdit* _view;
    QToolButton* _clear;
    qsizetype _shown = 0;
    quint64 _generation = 0;
};

} // namespace tessavo
