#include "engine/BatchDocument.h"

#include <QtConcurrent>

#include <utility>

namespace tessavo {

void BatchDocument::addSheet(SheetLayout layout, const QList<QImage>& images) {
    QList<PendingPlacement> sheet;
    const QList<Box> boxes = sheetBoxes(layout);
    for (qsizetype i = 0; i < boxes.size() && i < images.size(); ++i) {
        const QImage& image = images.at(i);
        // The worker holds the only reference to the pixels once the caller lets go of them; they are
        // freed as soon as they are compressed.
        sheet.append(PendingPlacement{QtConcurrent::run([image] { return PageImage::encode(image); }),
                                      fitTopLeft(image.width(), image.height(), boxes.at(i))});
    }
    _sheets.append(std::move(sheet));
}

QFuture<QByteArray> BatchDocument::save() {
    QList<QFuture<PageImage>> encodings;
    for (const QList<PendingPlacement>& sheet : std::as_const(_sheets))
        for (const PendingPlacement& placement : sheet)
            encodings.append(placement.image);
    return QtFuture::whenAll(encodings.begin(), encodings.end())
        .then(QtFuture::Launch::Async,
              [sheets = std::exchange(_sheets, {}), idMode = _idMode](const QList<QFuture<PageImage>>&) {
                  QList<Sheet> ready;
                  for (const QList<PendingPlacement>& pending : sheets) {
                      Sheet sheet;
                      for (const PendingPlacement& placement : pending)
                          sheet.placements.append(Placement{placement.image.result(), placement.box});
                      ready.append(std::move(sheet));
                  }
                  return PdfSheetWriter::write(ready, idMode);
              });
}

} // namespace tessavo
