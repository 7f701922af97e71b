#pragma once

#include "platform/UrlLauncher.h"
#include "protocol/MessageError.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QUrl>

#include <memory>

namespace tessavo::testing {

// Stands in for the desktop's opener: records every address it is asked to open and answers as told.
class FakeUrlLauncher : public UrlLauncher {
public:
    enum class Answer {
        Opened,     // the address was opened
        Refused,    // no application for it: completes with false
        FailFuture, // the future fails with an error
        Throw,      // openUrl itself throws
        Pending,    // the future stays open until finish() is called
    };

    explicit FakeUrlLauncher(Answer given = Answer::Opened)
        : answer(given) {}

    QFuture<bool> openUrl(const QUrl& url) override {
        asked << url;
        switch (answer) {
        case Answer::Opened:
            return QtFuture::makeReadyFuture(true);
        case Answer::Refused:
            return QtFuture::makeReadyFuture(false);
        case Answer::FailFuture:
            return QtFuture::makeExceptionalFuture<bool>(MessageError(QStringLiteral("launcher broke")));
        case Answer::Throw:
            throw MessageError(QStringLiteral("launcher broke"));
        case Answer::Pending:
            break;
        }
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        pending << promise;
        return promise->future();
    }

    // Completes every pending answer with `opened`.
    void finish(bool opened) {
        for (const auto& promise : pending) {
            promise->addResult(opened);
            promise->finish();
        }
        pending.clear();
    }

    Answer answer;
    QList<QUrl> asked;
    QList<std::shared_ptr<QPromise<bool>>> pending;
};

} // namespace tessavo::testing
