#pragma once

#include <QObject>

#include <functional>

namespace tessavo {

// Asks before the main window closes while a print run is under way: closing then leaves the run's
// remaining batches unprinted.
class CloseGuard : public QObject {
    Q_OBJECT
public:
    // `busy` tells whether a run is under way; `confirm` asks the user and says whether to close.
    CloseGuard(QWidget* window, std::function<bool()> busy, std::function<bool()> confirm);

    // The standard question, over `window`.
    static bool askUser(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> _busy;
    std::function<bool()> _confirm;
};

} // namespace tessavo
