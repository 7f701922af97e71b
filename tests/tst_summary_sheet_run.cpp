/*
 * Drives complete print runs into preview files and checks what the summary sheet adds to them.
 * init() runs before each test row and queues three fresh invoices; run() sends the queued files
 * through PrintRun, leaves the log in _lines and returns the preview PDFs in name order. One test
 * makes the same run without and with the sheet and compares batches, page contents and progress.
 * The other checks the total that the log reports for a file of two invoices.
 */
#include "async/BlockingWait.h"
#include "imposition/PdfProcessingService.h"
#include "printing/BatchOutput.h"
#include "printing/PrintRun.h"
#include "printing/RunProgress.h"
#include "support/FakeUrlLauncher.h"
#include "support/InvoicePdf.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QDir>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// The decoded content of each page: what it draws, whatever the file around it.
QList<QByteArray> pageContents(const QByteArray& pdf) {
    // qpdf reads from the caller's bytes without copying them, so `pdf` has to outlive this
    // document.
    QPDF document;
    document.processMemoryFile("batch", pdf.constData(), static_cast<size_t>(pdf.size()));
    QList<QByteArray> contents;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        // pipeContents joins the page's content streams and decodes them, so neither compression
        // nor object numbers affect a comparison.
        Pl_Buffer content("content");
        page.pipeContents(&content);
        // getBuffer() hands the buffer over to the caller, which has to free it.
        const std::unique_ptr<Buffer> bytes(content.getBuffer());
        contents.append(
            QByteArray(reinterpret_cast<const char*>(bytes->getBuffer()), qsizetype(bytes->getSize())));
    }
    return contents;
}

// Goes through a file in its own temporary folder, removed on return. `page` counts from 0; a PDF
// that cannot be loaded gives an empty string.
QString pageText(const QByteArray& pdf, int page) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read.pdf"));
    writeFile(path, pdf);
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return {};
    return document.getAllText(page).text();
}

} // namespace

// A run with the summary sheet: the first batch starts with it, everything else is as without it.
class TestSummarySheetRun : public QObject {
    Q_OBJECT

private slots:
    void init();
    void summaryInFrontOfTheFirstBatch_data();
    void summaryInFrontOfTheFirstBatch();
    void eachPageIsSummarisedByItsOwnFields();

private:
    // With two sheets of invoices, a `limit` of 1 gives two batches and 5 gives one; the summary
    // sheet does not count towards it.
    QList<QByteArray> run(qint64 limit, bool summarySheet, const PrintRun::InvoiceFieldsLookup& lookup,
                          RunProgress* progress = nullptr, MultiPageMode multiPage = MultiPageMode::Skip);

    // Held by pointer so that init() can replace it, which deletes the previous folder with its
    // files.
    std::unique_ptr<QTemporaryDir> _dir;
    QList<QueuedFilePtr> _files;
    QStringList _lines;
    PdfWorkerPool _pool;
};

void TestSummarySheetRun::init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    _files.clear();
    _lines.clear();
    // Two small invoices that share a sheet, then a large one on a sheet of its own.
    const QList<std::pair<QString, TestPage>> invoices = {
        {QStringLiteral("a.pdf"), TestPage{420, 297}},
        {QStringLiteral("b.pdf"), TestPage{420, 297}},
        {QStringLiteral("c.pdf"), TestPage{595, 842}},
    };
    // Completes the invoice numbers: a.pdf gets 24312000000000000001, b.pdf ends in 2 and c.pdf in
    // 3, as the data rows expect.
    int number = 0;
    for (const auto& [name, page] : invoices) {
        const QString path = _dir->filePath(name);
        writeFile(
            path,
            makeInvoicePdf(
                page, QStringLiteral("电子发票（普通发票） 发票号码：2431200000000000000%1").arg(++number)));
        _files.append(makeQueuedFile(path));
    }
}

QList<QByteArray> TestSummarySheetRun::run(qint64 limit, bool summarySheet,
                                           const PrintRun::InvoiceFieldsLookup& lookup,
                                           RunProgress* progress, MultiPageMode multiPage) {
    QTemporaryDir previews;
    // The later batches of two runs are compared byte for byte, so the same input has to give the
    // same file each time.
    const PdfProcessingService engine(_pool, PdfSheetWriter::IdMode::Static);
    const QString folder = previews.path();
    const BatchOutput output(
        nullptr, std::make_shared<FakeUrlLauncher>(), [folder] { return folder; }, [] { return true; });
    PrintRun printRun(std::chrono::milliseconds(0));
    printRun.setInvoiceFields(lookup);
    SheetOptions options;
    options.summarySheet = summarySheet;
    options.multiPage = multiPage;
    _lines.clear();
    const LogCallback log = [this](const QString& line) { _lines.append(line); };
    blockingWait(printRun.run(_files, limit, engine, output, log, progress, options));
    QList<QByteArray> batches;
    // Name order stands for batch order: the callers take the first entry as batch 1.
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("preview_*.pdf")}, QDir::Files, QDir::Name))
        batches.append(readFile(dir.filePath(name)));
    return batches;
}

void TestSummarySheetRun::summaryInFrontOfTheFirstBatch_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("listed");       // the list holds fields for b.pdf
    QTest::addColumn<QStringList>("shown"); // on the summary sheet
    QTest::addColumn<QString>("line");

    // The list gives nothing here and no invoice has an amount the run recognises, hence 0.00 with
    // 3 unrecognised.
    QTest::newRow("one batch, numbers as the run read them")
        << 5 << false
        << QStringList{"发票汇总表", "24312000000000000001", "24312000000000000003", "共 3 张发票"}
        << "汇总表放在 批次_1 最前面: 共 3 张发票，合计 ¥0.00（3 张未识别金额）";
    // The 200000 fen listed for b.pdf make 2,000.00 and leave 2 invoices without an amount. The
    // number of a.pdf is not in the list, so it has to come off its page.
    QTest::newRow("two batches, fields from the list")
        << 1 << true << QStringList{"24312000000000000001", "上海某某餐饮有限公司", "2,000.00", "审核"}
        << "汇总表放在 批次_1 最前面: 共 3 张发票，合计 ¥2,000.00（2 张未识别金额）";
}

void TestSummarySheetRun::summaryInFrontOfTheFirstBatch() {
    QFETCH(int, limit);
    QFETCH(bool, listed);
    QFETCH(QStringList, shown);
    QFETCH(QString, line);

    const QueuedFilePtr second = _files.at(1);
    PrintRun::InvoiceFieldsLookup lookup;
    if (listed) {
        lookup = [second](const QueuedFilePtr& file) {
            InvoiceFields fields;
            if (file == second) {
                fields.number = QStringLiteral("24312000000000000002");
                fields.sellerName = QStringLiteral("上海某某餐饮有限公司");
                fields.totalFen = 200000;
            }
            return fields;
        };
    }
    RunProgress plainProgress;
    const QList<QByteArray> plain = run(limit, false, lookup, &plainProgress);
    // run() clears the log when it starts, so this has to be checked before the second run.
    QVERIFY(!_lines.join(QLatin1Char('\n')).contains(QStringLiteral("汇总表")));
    RunProgress progress;
    const QList<QByteArray> withSummary = run(limit, true, lookup, &progress);
    QVERIFY2(_lines.contains(line), qPrintable(_lines.join(QLatin1Char('\n'))));

    // The same batches, cut the same way; the sheet counts one more.
    QCOMPARE(withSummary.size(), plain.size());
    QCOMPARE(withSummary.size(), limit == 1 ? 2 : 1);
    QCOMPARE(progress.sheetCount(), plainProgress.sheetCount() + 1);
    QCOMPARE(progress.sheetsDone(), progress.sheetCount());

    // The added page makes the first batch a different file, so its decoded pages are compared;
    // the later batches must match to the byte.
    const QList<QByteArray> first = pageContents(withSummary.first());
    QCOMPARE(first.mid(1), pageContents(plain.first()));
    for (qsizetype batch = 1; batch < plain.size(); ++batch)
        QCOMPARE(withSummary.at(batch), plain.at(batch));

    const QString text = pageText(withSummary.first(), 0);
    for (const QString& expected : shown)
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in: ") + text));
    // Neither the sheets nor their invoices moved onto the summary's page.
    QVERIFY(!pageText(withSummary.first(), 1).contains(QStringLiteral("发票汇总表")));
}

// A file of two invoices placed page by page: the list's fields (here corrected by hand) are page 1's; page
// 2 is summarised by what the run read off it.
void TestSummarySheetRun::eachPageIsSummarisedByItsOwnFields() {
    const QString path = _dir->filePath(QStringLiteral("two invoices.pdf"));
    writeFile(
        path,
        invoicePdf({InvoicePage{QStringLiteral("01,32,,24312000000055555555,88.00,20240301,,E5F6"), {}},
                    InvoicePage{QStringLiteral("01,32,,24312000000087654321,150.00,20240601,,C3D4"), {}}}));
    // Replaces the three invoices that init() queued.
    _files = {makeQueuedFile(path)};
    const QueuedFilePtr file = _files.first();
    const PrintRun::InvoiceFieldsLookup lookup = [file](const QueuedFilePtr& asked) {
        InvoiceFields fields;
        if (asked == file) {
            fields.number = QStringLiteral("24312000000055555555");
            fields.totalFen = 99900;
        }
        return fields;
    };
    run(5, true, lookup, nullptr, MultiPageMode::EachPageAnInvoice);
    // Page 1 counts with the listed 999.00, not the 88.00 in its code, and page 2 with its own
    // 150.00: 1,149.00 together. Listed fields used for both pages would give 1,998.00, and the
    // codes alone 238.00.
    const QString line = QStringLiteral("汇总表放在 批次_1 最前面: 共 2 张发票，合计 ¥1,149.00");
    QVERIFY2(_lines.contains(line), qPrintable(_lines.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestSummarySheetRun)
#include "tst_summary_sheet_run.moc"
