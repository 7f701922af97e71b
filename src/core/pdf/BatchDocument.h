#pragma once

#include "imposition/SheetLayout.h"
#include "pdf/PdfSheetWriter.h"

#include <QFuture>

namespace tessavo {

// The batch being filled: sheets in the order they were added, written out by save().
class BatchDocument {
public:
    explicit BatchDocument(PdfSheetWriter::IdMode idMode = PdfSheetWriter::IdMode::Random)
        : _idMode(idMode) {}

    // Appends an A4 sheet. `images` go into the layout's boxes in order (one for Full and Lone, two for
    // Pair), each fitted top-left with its proportions kept. Extra images are ignored.
    void addSheet(SheetLayout layout, const QList<PageImage>& images);

    qsizetype pageCount() const { return _sheets.size(); }

    // Serialises the sheets on a worker thread; the document is left empty and shares nothing with it.
    // The future fails with MessageError when the writer fails.
    QFuture<QByteArray> save();

private:
    PdfSheetWriter::IdMode _idMode;
    QList<Sheet> _sheets;
};

} // namespace tessavo
