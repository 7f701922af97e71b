/*
 * Tells when a file was printed before, from two maps: one keyed by content hash, one by invoice
 * number. refresh() fills both from the history store, and printedAt() reads them without waiting.
 * Failures in open(), refresh() and startNew() go through report(), which keeps the problem that
 * isDamaged() depends on. Each of those three holds its own reference to the store and checks a
 * QPointer before touching members after a wait.
 */
#include "home/PrintedBefore.h"

#include "errors/HistoryError.h"
#include "history/HistoryStore.h"
#include "history/RunHistory.h"
#include "home/LogModel.h"
#include "protocol/AppError.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace tessavo {

PrintedBefore::PrintedBefore(std::shared_ptr<HistoryStore> store, LogModel& log, QObject* parent)
    : QObject(parent)
    , _store(std::move(store))
    , _log(log) {}

QDateTime PrintedBefore::printedAt(const QueuedFile& file) const {
    const InvoiceIdentity& identity = file.identity();
    // An empty hash or number is not looked up, so files lacking one can't match each other
    // through it.
    const QDateTime byContent = identity.sha256.isEmpty() ? QDateTime() : _bySha256.value(identity.sha256);
    const QDateTime byNumber =
        identity.invoiceNumber.isEmpty() ? QDateTime() : _byNumber.value(identity.invoiceNumber);
    if (!byContent.isValid())
        return byNumber;
    // The later print wins: 9:00 by content and 11:00 by number give 11:00.
    return byNumber.isValid() && byNumber > byContent ? byNumber : byContent;
}

void PrintedBefore::setProblem(const QString& text) {
    if (_problem == text)
        return;
    _problem = text;
    emit problemChanged();
}

void PrintedBefore::report(const QString& errorText) {
    // Only the first failure of a series is logged; later ones replace the text until a success
    // clears it.
    if (_problem.isEmpty())
        _log.add(RunHistory::problemLine(errorText));
    setProblem(errorText);
}

QCoro::Task<> PrintedBefore::open() {
    if (!_store)
        co_return;
    QPointer<PrintedBefore> guard(this);
    const std::shared_ptr<HistoryStore> store = _store;
    std::exception_ptr failure;
    try {
        co_await store->open();
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard && failure)
        report(errorText(failure));
}

QCoro::Task<> PrintedBefore::refresh(const QList<QueuedFilePtr>& files) {
    if (!_store)
        co_return;
    QStringList sha256s;
    QStringList numbers;
    for (const QueuedFilePtr& file : files) {
        sha256s.append(file->sha256());
        numbers.append(file->invoiceNumber());
    }
    // The window may close while the history answers: the store is kept, this object checked.
    QPointer<PrintedBefore> guard(this);
    const std::shared_ptr<HistoryStore> store = _store;
    std::exception_ptr failure;
    try {
        // Both answers wait in locals, so a failure of the second query leaves the old pair of
        // maps intact.
        QHash<QString, QDateTime> bySha256 = co_await store->printedBefore(sha256s);
        QHash<QString, QDateTime> byNumber = co_await store->numbersPrintedBefore(numbers);
        if (!guard)
            co_return;
        _bySha256 = std::move(bySha256);
        _byNumber = std::move(byNumber);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked again because a failed query arrives here without passing the check inside the try.
    if (!guard)
        co_return;
    if (failure) {
        report(errorText(failure));
        co_return;
    }
    setProblem({});
    emit marksChanged();
}

QCoro::Task<bool> PrintedBefore::isDamaged() {
    if (!_store || _problem.isEmpty())
        co_return false;
    // No member is used after the wait, so holding the store is enough and no guard is needed.
    const std::shared_ptr<HistoryStore> store = _store;
    try {
        co_await store->checkIntegrity();
    } catch (const HistoryError& e) {
        co_return e.isDamaged();
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<> PrintedBefore::startNew() {
    if (!_store)
        co_return;
    QPointer<PrintedBefore> guard(this);
    const std::shared_ptr<HistoryStore> store = _store;
    std::exception_ptr failure;
    QString aside;
    try {
        aside = co_await store->moveAside();
        // Opened only once the old file is out of the way; if the move throws, open() is not
        // reached.
        co_await store->open();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    if (failure) {
        // The new failure is logged even if it repeats the old one's words.
        _problem.clear();
        report(errorText(failure));
        co_return;
    }
    setProblem({});
    _log.add(QStringLiteral("已新建打印历史，损坏的旧文件保留为 ") + aside);
}

} // namespace tessavo
