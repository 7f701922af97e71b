#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace tessavo {

class HomePageState;

// The line at the bottom of the home screen: how the last run ended, in one sentence (green when every
// batch went out, red when some did not), with a link that opens the log; and, in preview mode, where
// the batches go.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    StatusLine(HomePageState& state, std::function<QString()> previewFolder, QWidget* parent = nullptr);

    void sync();

    QLabel* outcome() const { return _outcome; }
    QLabel* mode() const { return _mode; }

private:
    HomePageState& _state;
    std::function<QString()> _previewFolder;
    QLabel* _outcome;
    QLabel* _mode;
};

} // namespace tessavo
