#pragma once

#include "imposition/PdfProcessingService.h"
#include "geometry/SheetOptions.h"
#include "intake/QueuedFile.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace tessavo {

// The batches of a run made before it starts (PrintRun::prepare), to be shown and then printed as they
// are: what the run sends is these bytes, not a second imposition.
struct PreparedBatches {
    struct Batch {
        QByteArray pdf;
        qsizetype sheetCount = 0;
        QList<PdfProcessingService::PlacedFile> placed; // the print history's record of it
    };

    QList<QueuedFilePtr> files; // the list the batches were made from, in its order
    SheetOptions options;       // as the batches were made, the printer's margins read
    QStringList log;            // the lines the run would have logged while making them, in order
    QList<Batch> batches;
};

// Thrown into the making of prepared batches to end it early; PrintRun::prepare catches it.
struct PreparingStopped {};

} // namespace tessavo
