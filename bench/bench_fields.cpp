// What reading the fields of 200 invoices costs beside the render a run makes of each anyway: for each
// invoice (made here, a text layer and a QR code like real ones), page 1 is rendered at twice its size
// with Qt PDF, as the workers do for a raster sheet, and its text is taken, as they do for duplicates;
// then fields are read from that text, and its QR is
// decoded from the render's top-left corner, and, for comparison, from the whole render. Prints the
// time of each part over the 200 and the fields' share of the render; the whole command costs more
// than the bare renders, so that share is an upper bound of what the fields add to it.
//
// Usage: tessavo-bench-fields [FOLDER]
// With FOLDER, the summary of the 200 is written there as summary.pdf, summary.xlsx and summary.csv.

#include "QrDecoder.h"
#include "SummaryExport.h"
#include "summary/SummarySheet.h"
#include "invoices/InvoiceFields.h"
#include "invoices/InvoiceQr.h"
#include "invoices/InvoiceText.h"
#include "support/QrInvoice.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfDocument>


#include <cstdio>

using namespace tessavo;

using tessavo::bench::qrInvoice;

namespace {

constexpr int invoiceCount = 200;

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QList<QByteArray> invoices;
    for (int seed = 0; seed < invoiceCount; ++seed)
        invoices.append(qrInvoice(seed));

    qint64 renderNs = 0, extractNs = 0, textNs = 0, cornerNs = 0, wholeNs = 0;
    int totalsRead = 0, qrInCorner = 0, qrOnPage = 0;
    QList<InvoiceFields> read;
    QElapsedTimer timer;
    for (QByteArray& bytes : invoices) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);

        timer.start();
        const QImage render = document.render(0, (document.pagePointSize(0) * 2).toSize());
        renderNs += timer.nsecsElapsed();

        // The run reads page 1's text anyway (for duplicates): only reading fields from it is new.
        timer.start();
        const QString text = document.getAllText(0).text();
        extractNs += timer.nsecsElapsed();
        timer.start();
        const InvoiceFields fromText = InvoiceText::read(text);
        textNs += timer.nsecsElapsed();

        timer.start();
        const QStringList corner = QrDecoder::decode(render, QrDecoder::invoiceCorner(render.size()));
        cornerNs += timer.nsecsElapsed();

        timer.start();
        const QStringList whole = QrDecoder::decode(render);
        wholeNs += timer.nsecsElapsed();

        qrInCorner += corner.isEmpty() ? 0 : 1;
        qrOnPage += whole.isEmpty() ? 0 : 1;
        const InvoiceFields fields = InvoiceFields::reconcile(fromText, InvoiceQr::read(corner.value(0)));
        totalsRead += fields.totalFen && fields.disagreements.isEmpty() ? 1 : 0;
        read.append(fields);
    }

    const auto ms = [](qint64 ns) { return static_cast<double>(ns) / 1e6; };
    std::printf("invoices                         %d\n", invoiceCount);
    std::printf("render page 1 at 2x (the run's)  %8.1f ms\n", ms(renderNs));
    std::printf("page 1's text (the run's)        %8.1f ms\n", ms(extractNs));
    std::printf("fields read from the text        %8.1f ms\n", ms(textNs));
    std::printf("QR from the top-left corner      %8.1f ms  (%d found)\n", ms(cornerNs), qrInCorner);
    std::printf("QR from the whole render         %8.1f ms  (%d found)\n", ms(wholeNs), qrOnPage);
    std::printf("fields (text + corner QR) / render: %.1f %%\n",
                100.0 * ms(textNs + cornerNs) / ms(renderNs));
    std::printf("totals read, QR and text agreeing: %d\n", totalsRead);

    if (argc > 1) {
        const QDir folder(QString::fromLocal8Bit(argv[1]));
        const InvoiceSummary summary(read);
        QFile pdf(folder.filePath(QStringLiteral("summary.pdf")));
        if (!pdf.open(QIODevice::WriteOnly) || pdf.write(SummarySheet::pdf(summary)) < 0)
            return 1;
        for (const QString& name : {QStringLiteral("summary.xlsx"), QStringLiteral("summary.csv")}) {
            if (const std::optional<QString> error = SummaryExport::write(summary, folder.filePath(name))) {
                std::fprintf(stderr, "%s\n", qPrintable(*error));
                return 1;
            }
        }
    }
    return 0;
}
