/*
 * Makes a run's batches ahead of printing and shows their sheets as model rows. make() drops the
 * previous run and starts _make(), which lends the files, options and batches to the session; the
 * session calls back _addBatch(), which writes the preview file and adds the rows. While _busy is
 * set, discard() only raises _discarded, and _make() frees the batches and the folder once the
 * session has returned.
 */
#include "home/PreparedRun.h"

#include "async/Tasks.h"
#include "errors/ErrorWords.h"
#include "home/PrintSession.h"

#include <QFile>
#include <QTemporaryDir>

namespace tessavo {

PreparedRun::PreparedRun(PrintSession& session, QObject* parent)
    : QAbstractListModel(parent)
    , _session(session) {}

// Defined here because the header only declares QTemporaryDir, and deleting the folder needs the
// complete type.
PreparedRun::~PreparedRun() = default;

void PreparedRun::make(const QList<QueuedFilePtr>& files, const SheetOptions& options,
                       const StartDecision& decision) {
    if (_busy)
        return;
    _clear();
    _files = files;
    _options = options;
    _decision = decision;
    _error.clear();
    _discarded = false;
    _batches = std::make_unique<PreparedBatches>();
    _folder = std::make_unique<QTemporaryDir>();
    // Set before the state signal, so a slot that calls make() again is turned away.
    _busy = true;
    _setState(State::Making);
    startDetached(_make());
}

QCoro::Task<> PreparedRun::_make() {
    bool complete = false;
    std::exception_ptr failure;
    try {
        // The session holds references to _files and _options while it is suspended, so they are
        // members and stay untouched until it ends.
        complete = co_await _session.prepare(
            _files, _options, _batches.get(), [this] { _addBatch(); },
            [this] { return _discarded || !_error.isEmpty(); });
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before any state signal, so a slot may call take(), discard() or make() at once.
    _busy = false;
    if (_discarded) {
        _batches.reset();
        _folder.reset();
        _setState(failure ? State::Failed : State::Stopped);
        co_return;
    }
    if (failure && _error.isEmpty())
        _error = QStringLiteral("未能生成批次: ") + errorWords(failure).section(QLatin1Char('\n'), 0, 0);
    // The rows made before a failure stay: they show how far the making came.
    if (!_error.isEmpty())
        _setState(State::Failed);
    else if (complete)
        _setState(State::Ready);
}

void PreparedRun::_addBatch() {
    if (_discarded || !_error.isEmpty())
        return;
    // One path is saved per batch, so the path count is the new batch's index: with two saved,
    // batch is 2 and its file is 批次_3.pdf.
    const int batch = int(_paths.size());
    const PreparedBatches::Batch& made = _batches->batches.at(batch);
    const QString path = _folder->filePath(QStringLiteral("批次_%1.pdf").arg(batch + 1));
    QFile file(path);
    // The flush pushes buffered bytes out now, so a full disk shows up here and not unseen at the
    // close.
    if (!file.open(QIODevice::WriteOnly) || file.write(made.pdf) != made.pdf.size() || !file.flush()) {
        // The batch itself is sound; only showing it fails.
        _error = QStringLiteral("无法写入预览文件: ") + path + QStringLiteral(" (") + file.errorString() +
                 QLatin1Char(')');
        return;
    }
    _paths.append(path);
    // The last row is inclusive: 3 sheets after 5 rows insert 5 to 7. The path is already stored,
    // as views may ask for PathRole during the insertion.
    beginInsertRows({}, int(_rows.size()), int(_rows.size() + made.sheetCount - 1));
    for (int sheet = 0; sheet < made.sheetCount; ++sheet)
        _rows.append({batch, sheet});
    endInsertRows();
}

void PreparedRun::discard() {
    if (_busy) {
        // The batches and the folder stay, since the making still uses them.
        _discarded = true;
        beginResetModel();
        _rows.clear();
        _paths.clear();
        endResetModel();
        return;
    }
    _clear();
    _setState(State::Empty);
}

std::unique_ptr<PreparedBatches> PreparedRun::take() {
    if (_state != State::Ready)
        return nullptr;
    // Moved out first, because _clear() would destroy the batches.
    std::unique_ptr<PreparedBatches> taken = std::move(_batches);
    _clear();
    _setState(State::Empty);
    return taken;
}

void PreparedRun::_clear() {
    beginResetModel();
    _rows.clear();
    _paths.clear();
    _batches.reset();
    _folder.reset();
    _files.clear();
    endResetModel();
}

void PreparedRun::_setState(State state) {
    if (_state == state)
        return;
    _state = state;
    emit stateChanged(state);
}

int PreparedRun::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant PreparedRun::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QStringLiteral("批次_%1 · 第 %2 张").arg(row.batch + 1).arg(row.sheet + 1);
    case BatchRole:
        return row.batch + 1;
    case SheetRole:
        return row.sheet + 1;
    case PathRole:
        return _paths.at(row.batch);
    case PageRole:
        return row.sheet;
    default:
        return {};
    }
}

QHash<int, QByteArray> PreparedRun::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(BatchRole, "batch");
    names.insert(SheetRole, "sheet");
    names.insert(PathRole, "path");
    names.insert(PageRole, "page");
    return names;
}

} // namespace tessavo
