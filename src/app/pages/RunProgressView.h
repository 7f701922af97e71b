#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessavo {

class RunProgress;

// In the app bar during a run: where it stands ("批次 2/5 · 已完成 4/10 张"), a progress bar and the stop
// button. Hidden between runs.
class RunProgressView : public QWidget {
    Q_OBJECT
public:
    // `stop` is what the stop button asks for.
    RunProgressView(const RunProgress& progress, std::function<void()> stop, QWidget* parent = nullptr);

    void sync();

    QLabel* label() const { return _label; }
    QProgressBar* bar() const { return _bar; }
    QPushButton* stopButton() const { return _stop; }

private:
    const RunProgress& _progress;
    QLabel* _label;
    QProgressBar* _bar;
    QPushButton* _stop;
};

} // namespace tessavo
