#include "engine/BatchDocument.h"

#include <QtConcurrent>

#include <utility>

namespace tessavo {

namespace {

QSize pixelSize(const SheetPage& page) {
    if (const auto* image = std::get_if<QImage>(&page))
        return image->size();
    if (const auto* encoded = std::get_if<PageImage>(&page))
        return QSize(encoded->width(), encoded->height());
    return std::get<VectorPage>(page).pixelSize();
}

} // namespace

BatchDocument::PendingPlacement BatchDocument::_pending(const SheetPage& page, const Box& box, bool turned) {
    PendingPlacement placement;
    placement.box = box;
    placement.turned = turned;
    if (const auto* image = std::get_if<QImage>(&page)) {
        // The worker holds the only reference to the pixels once the caller lets go of them; they are
        // freed as soon as they are compressed.
        placement.page = QtConcurrent::run([image = *image] { return PageImage::encode(image); });
    } else if (const auto* encoded = std::get_if<PageImage>(&page)) {
        placement.page = QtFuture::makeReadyFuture(*encoded);
    } else {
        placement.page = std::get<VectorPage>(page);
    }
    return placement;
}

void BatchDocument::addSheet(SheetLayout layout, const QList<SheetPage>& pages) {
    PendingSheet sheet;
    const Box area = _options.area();
    if (_options.cutLines && layout == SheetLayout::Pair) {
        const double middle = area.top + area.height / 2;
        sheet.cutLines.append(QLineF(area.left, middle, area.left + area.width, middle));
    }
    const QList<Box> boxes = sheetBoxes(layout, area);
    for (qsizetype i = 0; i < boxes.size() && i < pages.size(); ++i) {
        const SheetPage& page = pages.at(i);
        const QSize size = pixelSize(page);
        const bool turned = _options.turnPages && turnsLarger(size.width(), size.height(), boxes.at(i));
        const Box box = turned ? fitTopLeft(size.height(), size.width(), boxes.at(i))
                               : fitTopLeft(size.width(), size.height(), boxes.at(i));
        sheet.placements.append(_pending(page, box, turned));
    }
    _sheets.append(std::move(sheet));
}

void BatchDocument::addPackedSheet(const PackedSheet& packed, const QList<SheetPage>& pages) {
    PendingSheet sheet;
    if (_options.cutLines)
        sheet.cutLines = packed.cuts;
    for (qsizetype i = 0; i < packed.pieces.size() && i < pages.size(); ++i)
        sheet.placements.append(_pending(pages.at(i), packed.pieces.at(i).box, packed.pieces.at(i).turned));
    _sheets.append(std::move(sheet));
}

QFuture<QByteArray> BatchDocument::save() {
    QList<QFuture<PageImage>> encodings;
    for (const PendingSheet& sheet : std::as_const(_sheets))
        for (const PendingPlacement& placement : sheet.placements)
            if (const auto* image = std::get_if<QFuture<PageImage>>(&placement.page))
                encodings.append(*image);
    return QtFuture::whenAll(encodings.begin(), encodings.end())
        .then(QtFuture::Launch::Async,
              [sheets = std::exchange(_sheets, {}), idMode = _idMode](const QList<QFuture<PageImage>>&) {
                  QList<Sheet> ready;
                  for (const PendingSheet& pending : sheets) {
                      Sheet sheet;
                      sheet.cutLines = pending.cutLines;
                      for (const PendingPlacement& placement : pending.placements) {
                          Placement done{{}, placement.box, placement.turned};
                          if (const auto* image = std::get_if<QFuture<PageImage>>(&placement.page))
                              done.page = image->result();
                          else
                              done.page = std::get<VectorPage>(placement.page);
                          sheet.placements.append(std::move(done));
                      }
                      ready.append(std::move(sheet));
                  }
                  return PdfSheetWriter::write(ready, idMode);
              });
}

} // namespace tessavo
