/*
 * Keeps the phase and counters of a run and emits changed() once they are updated. A stop is only
 * a flag and a signal here: the code driving the run must act on them.
 */
#include "printing/RunProgress.h"

namespace tessavo {

void RunProgress::requestStop() {
    if (_phase == Phase::Idle || _stopRequested)
        return;
    _stopRequested = true;
    emit stopRequested();
    emit changed();
}

void RunProgress::checking(qsizetype done, qsizetype count) {
    // Only the call that enters the phase clears an old stop, so one asked for at 3 of 10 checks
    // survives the fourth.
    if (_phase != Phase::Checking)
        _stopRequested = false;
    _phase = Phase::Checking;
    _checksDone = done;
    _checkCount = count;
    emit changed();
}

void RunProgress::start() {
    _phase = Phase::Building;
    _batch = _batchCount = _sheetsDone = _sheetCount = 0;
    _stopRequested = false;
    emit changed();
}

void RunProgress::building() {
    _phase = Phase::Building;
    emit changed();
}

void RunProgress::built(qsizetype batchCount, qsizetype sheetCount) {
    _batchCount = batchCount;
    _sheetCount = sheetCount;
    emit changed();
}

void RunProgress::sending(qsizetype batch) {
    _phase = Phase::Sending;
    _batch = batch;
    emit changed();
}

void RunProgress::sent(qsizetype sheets) {
    _sheetsDone += sheets;
    emit changed();
}

void RunProgress::pausing() {
    _phase = Phase::Pausing;
    emit changed();
}

void RunProgress::finish() {
    // The counters and the stop flag stay readable until start() resets them.
    _phase = Phase::Idle;
    emit changed();
}

} // namespace tessavo
