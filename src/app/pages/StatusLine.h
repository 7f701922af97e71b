#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace tessavo {

class HomePageState;

// The line at the bottom of the home screen: a notice the log alone would hide (HomePageState::notice),
// or else how the last run ended, in one sentence (green when every
// batch went out, red when some did not), with a link that opens the log; a warning naming the batches
// of the last run that the print history did not take, or else while the history cannot be used; and
// where the batches go: the printer in use, or in preview mode the folder.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    StatusLine(HomePageState& state, std::function<QString()> previewFolder, QWidget* parent = nullptr);

    // Bound to the session, the notices and the history's problems; the settings change the rest.
    void sync();

    QLabel* outcome() const { return _outcome; }
    QLabel* mode() const { return _mode; }
    QLabel* history() const { return _history; }

private:
    HomePageState& _state;
    std::function<QString()> _previewFolder;
    QLabel* _outcome;
    QLabel* _history;
    QLabel* _mode;
};

} // namespace tessavo
