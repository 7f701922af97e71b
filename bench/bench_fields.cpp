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
#include "support/QrImage.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>


#include <cstdio>

using namespace tessavo;

using tessavo::testing::qrImage;

namespace {

constexpr int invoiceCount = 200;

// A digital invoice of 24 x 14 cm: its QR top left, its header, parties, a table of items and totals.
QByteArray invoice(int seed) {
    const QString number = QStringLiteral("2431200000%1").arg(seed + 1000000000, 10, 10, QLatin1Char('0'));
    const qint64 amountFen = 10000 + seed * 137;
    const qint64 taxFen = amountFen * 6 / 100;
    const auto yuan = [](qint64 fen) {
        return QString::number(fen / 100) + QLatin1Char('.') +
               QString::number(fen % 100).rightJustified(2, QLatin1Char('0'));
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(240, 140), QPageSize::Millimeter));
    writer.setPageMargins({});
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawImage(
        QRectF(20, 15, 56, 56),
        qrImage(QStringLiteral("01,32,,%1,%2,20240520,,B0E4").arg(number, yuan(amountFen + taxFen))));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(9);
    painter.setFont(font);
    painter.drawText(260, 30, QStringLiteral("电子发票（普通发票）"));
    painter.drawText(480, 30, QStringLiteral("发票号码：") + number);
    painter.drawText(480, 45, QStringLiteral("开票日期：2024年05月20日"));
    painter.drawText(30, 95, QStringLiteral("购买方信息 名称：上海示例科技有限公司"));
    painter.drawText(30, 110, QStringLiteral("统一社会信用代码/纳税人识别号：91310115MA1K4ABC12"));
    painter.drawText(350, 95, QStringLiteral("销售方信息 名称：杭州样本服务有限公司 %1").arg(seed));
    painter.drawText(350, 110, QStringLiteral("统一社会信用代码/纳税人识别号：913301061234567890"));
    painter.drawRect(QRectF(20, 120, 640, 220));
    painter.drawText(30, 140, QStringLiteral("项目名称 规格型号 单位 数量 单价 金额 税率/征收率 税额"));
    painter.drawText(
        30, 160,
        QStringLiteral("*信息技术服务*技术服务费 次 1 %1 %1 6% %2").arg(yuan(amountFen), yuan(taxFen)));
    painter.drawText(30, 300, QStringLiteral("合 计 ¥%1 ¥%2").arg(yuan(amountFen), yuan(taxFen)));
    painter.drawText(30, 325,
                     QStringLiteral("价税合计（大写） 圆整 （小写）¥%1").arg(yuan(amountFen + taxFen)));
    painter.end();
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QList<QByteArray> invoices;
    for (int seed = 0; seed < invoiceCount; ++seed)
        invoices.append(invoice(seed));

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
