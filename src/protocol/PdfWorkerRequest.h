#pragma once

#include <QString>
#include <QtGlobal>

namespace tessavo {

// One question to a PDF worker about one file. Every request opens the file afresh and closes it before
// the reply; nothing is kept between requests.
//
// A new kind of request: a value in Kind, the fields it needs below, their reading and writing in
// PdfWorkerCodec, the work in the worker's RequestHandler and what it is called in activity().
struct PdfWorkerRequest {
    enum class Kind : quint8 {
        Measure = 1,   // the page count and the size of `page`
        PageSizes = 2, // the page count and the size of every page
        Render = 3,    // `page` drawn with its annotations on a transparent background
        Text = 4,      // the text of `page`, as PDFium reads it: where invoice numbers are found
        Vector = 5,    // `page` read by qpdf as a VectorPage; PDFium does not open the file
        // Everything the list and a run need of a file, in one reading: the page count, every page's
        // size, page 1's text, the SHA-256 of the bytes, and page 1 as the sheets place it (`place`).
        Read = 6,
        // The text of `page` and the invoice fields read off it and off the QR code on a render of it,
        // as Read gives page 1's: what a later page holds when each page of a file is an invoice. A run
        // measures such a page with it, so it also gives the page's size and the SHA-256 of the bytes read.
        Fields = 7,
    };
    // How a Read places page 1: not at all, rendered at `scale` to planes, or read as vectors and drawn.
    enum class Placement : quint8 { None = 0, Render = 1, Vector = 2 };
    // How a render travels back.
    enum class Encoding : quint8 {
        Planes = 1, // RGB and alpha planes compressed for a PDF (PageImage): small, and what sheets embed
        Pixels = 2, // the pixels as they are, premultiplied ARGB: for showing on screen at once
    };

    Kind kind = Kind::Measure;
    QString path; // as the user gave it, and as errors name it
    // Where a relative path starts: the parent's working directory when it sent the request (the pool
    // fills it in), not the worker's.
    QString directory;
    int page = 0; // counted from 0
    // Render: `scale` pixels per point, each side truncated toward zero; or, when pixelWidth is above 0,
    // that width and the height that keeps the page's proportions.
    double scale = 2;
    int pixelWidth = 0;
    Encoding encoding = Encoding::Planes;
    // Measure, Fields, Render (to planes) and Vector read the file whole and reply with the SHA-256 of the bytes
    // read. With `identify`, a reply for page 0 also carries page 1's text when that hash is not
    // knownSha256 (empty: not known): what tells the invoice that will print when the file is not the one
    // the intake read.
    bool identify = false;
    QString knownSha256;
    // Read: how page 1 is placed, and whether a file of several pages is placed too (each page an
    // invoice) or only measured (skipped by the run).
    Placement place = Placement::None;
    bool placeMultiPage = false;

    static PdfWorkerRequest measure(const QString& path, int page = 0);
    static PdfWorkerRequest pageSizes(const QString& path);
    static PdfWorkerRequest renderAtScale(const QString& path, int page, double scale, Encoding encoding);
    static PdfWorkerRequest renderToWidth(const QString& path, int page, int pixelWidth);
    static PdfWorkerRequest text(const QString& path, int page = 0);
    static PdfWorkerRequest fields(const QString& path, int page);
    static PdfWorkerRequest vector(const QString& path, int page);
    static PdfWorkerRequest read(const QString& path, Placement place, bool placeMultiPage);

    // What the worker is doing for this request, in the words of a time-limit error: "measuring",
    // "rendering", "reading the text".
    QString activity() const;
};

} // namespace tessavo
