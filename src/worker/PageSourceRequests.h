#pragma once

#include "FileFormat.h"
#include "protocol/PdfWorkerReply.h"
#include "protocol/PdfWorkerRequest.h"

#include <QByteArray>

namespace tessavo {

class PageSource;

// The worker's requests answered for a file that is not a PDF, as RequestHandler answers them for a PDF:
// the same replies, so that nothing beyond the worker knows an OFD or a photo from a PDF. A vector page
// is the source's one-page PDF read by qpdf and drawn once by PDFium here, like a PDF's.
class PageSourceRequests {
public:
    // `bytes`: the whole file, whose SHA-256 is `sha256`. `identify`: page 1's text is wanted.
    // `readFields`: a Read carries page 1's invoice fields (RequestHandler's option).
    static PdfWorkerReply handle(FileFormat format, const QByteArray& bytes, const PdfWorkerRequest& request,
                                 const QString& path, const QString& sha256, bool identify,
                                 bool readFields = true);

private:
    static PdfWorkerReply answer(PageSource& source, const PdfWorkerRequest& request, const QString& path,
                                 const QString& sha256, bool identify, bool readFields);
};

} // namespace tessavo
