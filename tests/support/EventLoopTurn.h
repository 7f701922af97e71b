#pragma once

#include <QSignalSpy>
#include <QTimer>

namespace tessavo::testing {

// Runs the event loop until everything already due has been handled: the events posted before the call
// (deferred deletes among them), the window system's, and the timers that expire by now, zero timers
// included, since a zero timer started after them fires after them. A check that something did not
// happen waits on this rather than sleeping: it proves that the moment for it has passed.
inline bool finishDueEvents() {
    QTimer marker;
    marker.setSingleShot(true);
    QSignalSpy fired(&marker, &QTimer::timeout);
    marker.start(0);
    return fired.wait(10000);
}

} // namespace tessavo::testing
