/*
 * Derives the run plan from the list's checks, the batch page limit and the sheet options.
 * Inserted rows only mark the plan stale and queue one update for the event loop, while removals,
 * resets and check changes recompute it at once. A plan() call in between recomputes early without
 * announcing it.
 */
#include "home/CurrentPlan.h"

#include "home/FileListModel.h"

namespace tessavo {

CurrentPlan::CurrentPlan(const FileListModel& list, std::function<qint64()> batchPageLimit, QObject* parent)
    : QObject(parent)
    , _list(list)
    , _batchPageLimit(std::move(batchPageLimit)) {
    connect(&list, &FileListModel::rowsInserted, this, &CurrentPlan::updateLater);
    connect(&list, &FileListModel::rowsRemoved, this, &CurrentPlan::update);
    connect(&list, &FileListModel::modelReset, this, &CurrentPlan::update);
    connect(&list, &FileListModel::checksChanged, this, &CurrentPlan::update);
    _plan = of(_list.checks());
}

const RunPlan& CurrentPlan::plan() const {
    if (_stale) {
        _stale = false;
        _plan = of(_list.checks());
    }
    return _plan;
}

void CurrentPlan::updateLater() {
    _stale = true;
    if (_queued)
        return;
    _queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _queued = false;
            update();
        },
        Qt::QueuedConnection);
}

RunPlan CurrentPlan::of(const QList<FileCheck>& checks) const {
    return RunPlan::of(checks, _batchPageLimit ? _batchPageLimit() : 0, _list.sheetOptions());
}

void CurrentPlan::update() {
    _stale = false;
    _plan = of(_list.checks());
    // Compared with _told, not _plan: plan() may already have refreshed _plan after an insertion,
    // and comparing with that would swallow the signal.
    if (_told && *_told == _plan)
        return;
    _told = _plan;
    emit changed(_plan);
}

} // namespace tessavo
