#pragma once

#include "intake/QueuedFile.h"

#include <QList>
#include <QString>

#include <utility>

namespace tessavo {

// How the last print run ended, in one sentence for the status line.
struct RunOutcome {
    enum class Kind { None, Succeeded, Failed, Stopped };
    Kind kind = Kind::None;
    QString sentence;
    // The files of the batches that were not printed, each with its batch's name.
    QList<std::pair<QueuedFilePtr, QString>> failedFiles{};
};

} // namespace tessavo
