#pragma once

#include "geometry/SheetOptions.h"
#include "home/StartPolicy.h"
#include "intake/QueuedFile.h"
#include "printing/PreparedBatches.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class QTemporaryDir;

namespace tessavo {

class PrintSession;

// The sheets of a run before it prints: the batches the run would make, made ahead by the print
// session, held until they are printed as they are or discarded. A row for each sheet in print order,
// added as soon as its batch is saved; each batch is also written to a file of a private folder, for
// the workers to render (this process opens no PDF).
class PreparedRun : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // Qt::DisplayRole: "批次_1 · 第 2 张"
        BatchRole = Qt::UserRole + 1, // the batch's number, from 1
        SheetRole,                    // the sheet's number within its batch, from 1
        PathRole,                     // the batch's file
        PageRole,                     // the sheet's page in that file, from 0
    };
    enum class State {
        Empty,   // nothing made, or discarded
        Making,  // batches are being made; rows come in
        Ready,   // every batch is made: take() hands them to the print path
        Failed,  // the making failed: error() says why
        Stopped, // a making discarded before its end has ended
    };
    Q_ENUM(State)

    // `session` must outlive the model, and a making under way must end before the model goes: its owner
    // lives as long as the window, as the session's runs do.
    explicit PreparedRun(PrintSession& session, QObject* parent = nullptr);
    ~PreparedRun() override;

    State state() const { return _state; }
    // A making is under way: also after discard(), until the engine has taken the stop.
    bool isBusy() const { return _busy; }
    // Why the making failed, in the interface's words.
    const QString& error() const { return _error; }
    qsizetype batchCount() const { return _paths.size(); }
    // What the start's questions decided before the making; applied to the list only when it prints.
    const StartDecision& decision() const { return _decision; }

    // Starts making the batches of `files` with `options` and returns; rows follow as the batches come.
    // Whatever was held before is discarded. Not while busy.
    void make(const QList<QueuedFilePtr>& files, const SheetOptions& options, const StartDecision& decision);
    // Forgets the batches and their rows; a making under way stops at the engine's next step.
    void discard();
    // The batches made, for the print path; the model is left empty. Null unless Ready.
    std::unique_ptr<PreparedBatches> take();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void stateChanged(State state);

private:
    struct Row {
        int batch = 0; // from 0
        int sheet = 0; // from 0, within the batch
    };

    QCoro::Task<> _make();
    void _addBatch();
    void _clear();
    void _setState(State state);

    PrintSession& _session;
    QList<QueuedFilePtr> _files;               // what the engine reads while it makes the batches
    std::unique_ptr<PreparedBatches> _batches; // the making's, until it ends
    std::unique_ptr<QTemporaryDir> _folder;    // the batches' files
    QStringList _paths;                        // one a batch
    QList<Row> _rows;
    SheetOptions _options;
    StartDecision _decision;
    State _state = State::Empty;
    QString _error;
    bool _busy = false;
    bool _discarded = false; // during a making: stop it, keep nothing
};

} // namespace tessavo
