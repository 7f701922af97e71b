#pragma once

#include "invoices/InvoiceFields.h"
#include "protocol/PageImage.h"
#include "protocol/PdfError.h"
#include "protocol/PdfWorkerRequest.h"
#include "protocol/VectorPage.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

namespace tessavo {

// A worker's answer to one PdfWorkerRequest, or the parent's account of why none came.
struct PdfWorkerReply {
    enum class Status : quint8 {
        Ok = 0,
        PdfFailure = 1,     // the file cannot be opened, measured or rendered, or its worker was lost
        MessageFailure = 2, // the program's own failure ("Failed to render PDF page: <path>")
    };

    Status status = Status::Ok;
    QString message; // PdfFailure: the detail (PdfError::detail); MessageFailure: the whole message
    PdfCause cause = PdfCause::Damaged;                  // PdfFailure: why
    qint64 pageCount = 0;                                // 0 for Vector, which PDFium does not open
    QList<QSizeF> pageSizes; // in points: Measure and Render the requested page's, PageSizes every page's
    PageImage planes;        // Render to Planes
    QImage pixels;           // Render to Pixels: Format_ARGB32_Premultiplied
    QString text;            // Text and Fields: the page's text; empty for a page without any
    VectorPage vectorPage;   // Vector
    // Render and Vector: the SHA-256 of the bytes the worker read (ContentHash's form), so that the run
    // knows what it placed even when the file changed after the intake read it.
    QString sha256;
    // Read: how page 1 was placed (None: it was not), and, when that failed, why: the rest of the reply
    // stands, and whoever places the page meets the failure then.
    PdfWorkerRequest::Placement placed = PdfWorkerRequest::Placement::None;
    Status placeStatus = Status::Ok;
    PdfCause placeCause = PdfCause::Damaged;
    QString placeMessage;
    // Read: page 1's invoice fields (Fields: the requested page's), from its text and the QR code on its
    // render; empty for a page that is no invoice or cannot be read.
    InvoiceFields fields;

    // Read: page 1's placement, or its failure, is in this reply (not left out, nor dropped since).
    bool hasPlacement() const {
        return placeStatus != Status::Ok || !planes.isNull() || !vectorPage.isNull();
    }
    // Read: the placement's failure thrown as the error the engine reports.
    void throwIfPlacementFailed(const QString& path) const;

    static PdfWorkerReply pdfFailure(PdfCause cause, const QString& detail);
    static PdfWorkerReply messageFailure(const QString& message);

    // The reply without its placement and text, in a few hundred bytes at most, for a record kept in
    // memory (never stored nor sent: another build need not read it); unpackLight gives back the reply
    // with those left empty.
    QByteArray packLight() const;
    static PdfWorkerReply unpackLight(const QByteArray& packed);

    // Throws the failure as the error the engine reports: PdfError naming `path`, or MessageError.
    void throwIfFailed(const QString& path) const;
};

} // namespace tessavo
