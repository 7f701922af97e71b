#pragma once

#include <QByteArray>
#include <QString>

namespace tessavo::testing {

// Small PDF files that attack the PDF engine or qpdf, each a few lines of PDF text made on the spot.

// One page whose form XObject draws itself twice: PDFium's memory grows until something stops it.
QByteArray selfDrawingFormPdf();

// One page that draws form A, which draws form B, which draws A twice: a cycle of two forms.
QByteArray formCyclePdf();

// One page whose resources hold a form (never drawn by the page's content) whose stream inflates to
// `inflatedBytes` spaces: a reader that draws only what the page uses never meets it, a copier copies it.
QByteArray inflatingResourcePdf(qint64 inflatedBytes);

// One page under `levels` nested /Pages nodes. PDFium loads 1024 levels in a moment and never returns
// from 1025.
QByteArray deepPageTreePdf(int levels);

// One page whose content stream inflates to `inflatedBytes` spaces through two Flate filters: a few
// kilobytes on disk. PDFium inflates the whole stream when it loads the page to render it.
QByteArray inflatingContentPdf(qint64 inflatedBytes);

// A file whose /Pages node names its 300 x 400 pt page directly instead of in an array: PDFium shows
// the page, qpdf finds no page at all.
QByteArray pageTreeWithoutArray();

// One A4-like (600 x 800 pt) page that the page tree names `references` times: a few bytes a page,
// however many pages the file claims.
QByteArray repeatedPagePdf(int references);

// A file of `size` bytes that starts like a PDF and is all holes after that: sparse, so it takes no
// room on disk, but a reader that reads it reads all of it.
void writeSparsePdf(const QString& path, qint64 size);

} // namespace tessavo::testing
