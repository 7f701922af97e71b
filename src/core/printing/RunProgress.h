#pragma once

#include <QObject>

namespace tessavo {

// Where a print run stands, for a progress display, and the way to stop it. Lives on the UI thread;
// says changed() after every step.
class RunProgress : public QObject {
    Q_OBJECT
public:
    enum class Phase {
        Idle,     // no run
        Checking, // the start waits for the files' checks to complete
        Building, // measuring files and building the batches
        Sending,  // a batch is with the printer or the preview
        Pausing,  // the pause after a batch
    };

    Phase phase() const { return _phase; }
    qsizetype batch() const { return _batch; } // the batch being sent or just sent, from 1
    qsizetype batchCount() const { return _batchCount; }
    qsizetype sheetsDone() const { return _sheetsDone; } // sheets of the batches sent
    qsizetype sheetCount() const { return _sheetCount; }
    bool isStopRequested() const { return _stopRequested; }
    qsizetype checksDone() const { return _checksDone; } // while Checking
    qsizetype checkCount() const { return _checkCount; }

    // Ends the run after the batch being sent: a pause is cut short and no further batch is sent.
    void requestStop();

    // For the start, before the run: a stop asked for meanwhile cancels the start.
    void checking(qsizetype done, qsizetype count);
    // For the run.
    void start();
    void building();
    void built(qsizetype batchCount, qsizetype sheetCount);
    void sending(qsizetype batch);
    void sent(qsizetype sheets);
    void pausing();
    void finish();

signals:
    void changed();
    void stopRequested();

private:
    Phase _phase = Phase::Idle;
    qsizetype _batch = 0;
    qsizetype _batchCount = 0;
    qsizetype _sheetsDone = 0;
    qsizetype _sheetCount = 0;
    bool _stopRequested = false;
    qsizetype _checksDone = 0;
    qsizetype _checkCount = 0;
};

} // namespace tessavo
