#pragma once

#include <QObject>

#include <coroutine>
#include <memory>
#include <utility>

namespace tessavo {

// `co_await NextEmission(sender, &Sender::signal);` resumes from the event loop after the next emission
// of the signal, however many emissions follow before the loop gets to it. (QCoro 0.7's qCoro(signal)
// resumes once per emission queued meanwhile, the later ones into a frame that is gone.) A sender that
// is destroyed first never resumes the coroutine: check what it waited for through a QPointer.
template<typename Sender, typename Signal>
class NextEmission {
public:
    NextEmission(Sender* sender, Signal signal)
        : _sender(sender)
        , _signal(signal) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        struct Wait {
            QMetaObject::Connection connection;
            bool woken = false;
        };
        auto wait = std::make_shared<Wait>();
        wait->connection = QObject::connect(
            _sender, _signal, _sender,
            [wait, waiting] {
                if (std::exchange(wait->woken, true))
                    return;
                QObject::disconnect(wait->connection);
                waiting.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    Sender* _sender;
    Signal _signal;
};

} // namespace tessavo
