#pragma once

#include "home/RunPlan.h"

#include <QObject>

#include <functional>
#include <optional>

namespace tessavo {

class FileListModel;

// The run the list would make now, kept up to date as rows come and go, checks complete and the
// options change; says changed() only when the plan itself did.
class CurrentPlan : public QObject {
    Q_OBJECT
public:
    // `list` must outlive the plan. `batchPageLimit` is read at each update; empty: one sheet a batch.
    CurrentPlan(const FileListModel& list, std::function<qint64()> batchPageLimit, QObject* parent = nullptr);

    // Worked out again here if the list changed since the last update.
    const RunPlan& plan() const;
    // The plan of `checks` with the batch size of the moment.
    RunPlan of(const QList<FileCheck>& checks) const;
    // Works the plan out again (the batch size may have changed) and says changed() if it did.
    void update();

signals:
    void changed(const RunPlan& plan);

private:
    // A folder adds its files one by one: the plan is worked out once they are in. Other changes come
    // one at a time and are worked out at once.
    void updateLater();

    const FileListModel& _list;
    std::function<qint64()> _batchPageLimit;
    mutable RunPlan _plan;
    mutable bool _stale = false;
    std::optional<RunPlan> _told; // as changed() last gave it: a plan read early must still be told
    bool _queued = false;
};

} // namespace tessavo
