#pragma once

#include "engine/SheetLayout.h"
#include "engine/PdfSheetWriter.h"

#include <QFuture>
#include <QImage>

namespace tessavo {

// The batch being filled: sheets in the order they were added, written out by save().
class BatchDocument {
public:
    explicit BatchDocument(PdfSheetWriter::IdMode idMode = PdfSheetWriter::IdMode::Random)
        : _idMode(idMode) {}

    // Appends an A4 sheet. `images` go into the layout's boxes in order (one for Full and Lone, two for
    // Pair), each fitted top-left with its proportions kept. Extra images are ignored. Each image is
    // compressed on a worker from here on, so the caller can render the next page meanwhile.
    void addSheet(SheetLayout layout, const QList<QImage>& images);

    qsizetype pageCount() const { return _sheets.size(); }

    // Serialises the sheets on a worker thread once their images are compressed; the document is left
    // empty and shares nothing with it. The future fails with MessageError when the writer fails.
    QFuture<QByteArray> save();

private:
    struct PendingPlacement {
        QFuture<PageImage> image;
        Box box;
    };

    PdfSheetWriter::IdMode _idMode;
    QList<QList<PendingPlacement>> _sheets;
};

} // namespace tessavo
