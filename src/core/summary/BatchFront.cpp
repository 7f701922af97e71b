#include "summary/BatchFront.h"

#include "protocol/MessageError.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <vector>

namespace tessavo {

namespace {

void read(QPDF& pdf, const char* name, const QByteArray& bytes) {
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile(name, bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace

QByteArray BatchFront::prepend(const QByteArray& front, const QByteArray& batch) {
    try {
        QPDF frontPdf;
        read(frontPdf, "front", front);
        QPDF batchPdf;
        read(batchPdf, "batch", batch);
        QPDFPageDocumentHelper batchPages(batchPdf);
        const std::vector<QPDFPageObjectHelper> batchOrder = batchPages.getAllPages();
        // Added last to first at the front: the front's own order is kept.
        std::vector<QPDFPageObjectHelper> frontPages = QPDFPageDocumentHelper(frontPdf).getAllPages();
        for (auto page = frontPages.rbegin(); page != frontPages.rend(); ++page)
            batchPages.addPage(*page, true);

        QPDFWriter writer(batchPdf);
        writer.setOutputMemory();
        // The sheets' streams are written as the batch had them: images stay as compressed as they were.
        writer.setCompressStreams(false);
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setMinimumPDFVersion(frontPdf.getPDFVersion(), frontPdf.getExtensionLevel());
        // An identifier from the content: equal runs give equal bytes, and two batches never share one.
        writer.setDeterministicID(true);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        throw MessageError(QStringLiteral("无法把汇总表加到批次前面: ") + QString::fromUtf8(e.what()));
    }
}

int BatchFront::pageCount(const QByteArray& pdf) {
    try {
        QPDF document;
        read(document, "pdf", pdf);
        return static_cast<int>(QPDFPageDocumentHelper(document).getAllPages().size());
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace tessavo
