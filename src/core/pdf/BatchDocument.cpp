#include "pdf/BatchDocument.h"

#include <QtConcurrent>

#include <utility>

namespace tessavo {

void BatchDocument::addSheet(SheetLayout layout, const QList<PageImage>& images) {
    Sheet sheet;
    const QList<Box> boxes = sheetBoxes(layout);
    for (qsizetype i = 0; i < boxes.size() && i < images.size(); ++i) {
        const PageImage& image = images.at(i);
        sheet.placements.append(Placement{image, fitTopLeft(image.width(), image.height(), boxes.at(i))});
    }
    _sheets.append(std::move(sheet));
}

QFuture<QByteArray> BatchDocument::save() {
    return QtConcurrent::run([sheets = std::exchange(_sheets, {}), idMode = _idMode] {
        return PdfSheetWriter::write(sheets, idMode);
    });
}

} // namespace tessavo
