#pragma once

#include "engine/PdfSheetWriter.h"
#include "geometry/SheetLayout.h"
#include "geometry/SheetOptions.h"
#include "protocol/VectorPage.h"
#include "layout/PackedSheet.h"
#include "protocol/PageImage.h"

#include <QFuture>
#include <QImage>

#include <variant>

namespace tessavo {

// What goes into one box of a sheet: a page render (compressed on a worker from here on), a render
// compressed already, or the page as vectors.
using SheetPage = std::variant<QImage, PageImage, VectorPage>;

// The batch being filled: sheets in the order they were added, written out by save().
class BatchDocument {
public:
    // Of the options, the document uses cutLines, turnPages and the margins (printerMargins already read);
    // what the pages are is the caller's.
    explicit BatchDocument(PdfSheetWriter::IdMode idMode = PdfSheetWriter::IdMode::Random,
                           const SheetOptions& options = {})
        : _idMode(idMode)
        , _options(options) {}

    // Appends an A4 sheet. `pages` go into the layout's boxes in order (one for Full and Lone, two for
    // Pair), each fitted top-left with its proportions kept, from its pixel size at 2x: a vector page
    // takes the box its render would. The boxes divide the sheet less its margins. With turnPages, a
    // page that is drawn larger after a quarter turn is turned, the fit applying to the turned page.
    // With cutLines, a Pair sheet gets its cut line across the middle of the margins' area. Extra pages
    // are ignored.
    void addSheet(SheetLayout layout, const QList<SheetPage>& pages);
    // Appends a sheet as SheetPacker laid it out: pages[i] drawn into the box of sheet.pieces[i], turned
    // as the packer turned it (turnPages is not applied again), and with cutLines, a line along each of
    // the sheet's cuts. Pieces without a page are left blank; extra pages are ignored.
    void addPackedSheet(const PackedSheet& sheet, const QList<SheetPage>& pages);

    qsizetype pageCount() const { return _sheets.size(); }

    // Serialises the sheets on a worker thread once their images are compressed; the document is left
    // empty and shares nothing with it. The future fails with MessageError when the writer fails.
    QFuture<QByteArray> save();

private:
    struct PendingPlacement;
    static PendingPlacement _pending(const SheetPage& page, const Box& box, bool turned);

    struct PendingPlacement {
        std::variant<QFuture<PageImage>, VectorPage> page;
        Box box;
        bool turned = false;
    };
    struct PendingSheet {
        QList<PendingPlacement> placements;
        QList<QLineF> cutLines;
    };

    PdfSheetWriter::IdMode _idMode;
    SheetOptions _options;
    QList<PendingSheet> _sheets;
};

} // namespace tessavo
