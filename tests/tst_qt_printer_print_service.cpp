/*
 * Prints through the QPrinter-based service and judges the result by what a private CUPS server
 * captured: pages, resolution, position, job title and queue. The server is reset before each test
 * function and data row, after which the test prepares any queues it needs and builds a service on
 * the shared worker pool. Service calls are waited for, but captured jobs are polled for
 * afterwards, since delivery continues after the call has returned. Other tests cover the printer
 * list, the reasons a printer is unusable, and errors that must leave no job behind.
 */
#include "QtPrinterPrintService.h"
#include "async/BlockingWait.h"
#include "printing/BatchOutput.h"
#include "protocol/AppError.h"
#include "support/BatchReader.h"
#include "support/CupsTestServer.h"
#include "support/TestPdf.h"
#include "workers/PdfWorkerPool.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace tessavo;
using namespace tessavo::testing;

// QPrinter is the path for systems without CUPS; on Linux, Qt hands its output to CUPS, so the tests'
// private server shows what it printed.
class TestQtPrinterPrintService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void printsEveryPageSharpOnA4();
    void printsToTheChosenQueue();
    void namesTheJobAfterTheBatch();
    void listsThePrinters();
    void printerProblems_data();
    void printerProblems();
    void failures_data();
    void failures();

private:
    QTemporaryDir _dir;
    // One pool serves the whole class. Each test's service receives the shared pointer, so the
    // services can come and go while the pool stays.
    std::shared_ptr<PdfWorkerPool> _pdfWorkers = std::make_shared<PdfWorkerPool>();
};

// An empty text means the server can be used. A failure here makes Qt Test skip the remaining test
// functions, so a machine without a working server reports one clear reason.
void TestQtPrinterPrintService::initTestCase() {
    const QString problem = CupsTestServer::problem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// Qt Test calls this before each test function and each data row. The tests depend on it: they
// expect exactly one captured job, two of them add a queue named second-floor, and some rows
// delete the default queue.
void TestQtPrinterPrintService::init() {
    QVERIFY(CupsTestServer::reset());
}

void TestQtPrinterPrintService::printsEveryPageSharpOnA4() {
    const QByteArray document =
        makePdf({{595.275590551181, 841.8897637795275}, {595.275590551181, 841.8897637795275}});
    QtPrinterPrintService service(_pdfWorkers);
    const PrintOutcome outcome = blockingWait(service.printPdf(document, PrintRequest()));
    QVERIFY2(outcome.completed, qPrintable(outcome.reason));

    // QPrinter is done once the spooler has the job; the queue delivers it a little later.
    QTRY_COMPARE_WITH_TIMEOUT(CupsTestServer::capturedJobs().size(), 1, 60000);
    const QList<CapturedJob> jobs = CupsTestServer::capturedJobs();
    QCOMPARE(jobs[0].title, QStringLiteral("Document"));
    const ReadBatch printed = readBatch(jobs[0].data);
    QCOMPARE(printed.pages.size(), 2);
    for (const ReadPage& page : printed.pages) {
        // The size may differ by less than one point, about 0.35 mm, which leaves room for
        // rounding of the paper size.
        QVERIFY(qAbs(page.width - 595.2756) < 1 && qAbs(page.height - 841.8898) < 1);
        // Each page must arrive as a single image. The minimum size below follows from the paper:
        // 595.2756 / 72 * 300 = 2480.3 and 841.8898 / 72 * 300 = 3507.9, with the fractions
        // dropped.
        QCOMPARE(page.images.size(), 1);
        // 300 dpi over the whole sheet: twice the sheets' own 144 dpi images.
        QVERIFY2(
            page.images[0].pixelWidth >= 2480 && page.images[0].pixelHeight >= 3507,
            qPrintable(
                QStringLiteral("%1 x %2").arg(page.images[0].pixelWidth).arg(page.images[0].pixelHeight)));
    }

    // Drawn where the document has it: each test page has a red square in its top-left corner (grey here:
    // the raw test queue announces no colour, so Qt prints in greyscale) on an unpainted page.
    const QString printedPath = _dir.filePath(QStringLiteral("printed.pdf"));
    // The worker request takes a path, so the captured bytes have to go to disk before they can be
    // rendered.
    writeFile(printedPath, jobs[0].data);
    const PdfWorkerReply printedPage = blockingWait(_pdfWorkers->submit(
        PdfWorkerRequest::renderAtScale(printedPath, 1, 1, PdfWorkerRequest::Encoding::Pixels)));
    QCOMPARE(printedPage.pageCount, 2);
    // At scale 1 a point becomes a pixel, so the sheet has A4's size in points and the sample
    // coordinates can be read as points. The white fill gives unpainted, transparent pixels a
    // definite colour to compare.
    QImage sheet(595, 842, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    // The temporary painter ends with this statement, so painting is finished before the pixels
    // are read.
    QPainter(&sheet).drawImage(0, 0, printedPage.pixels);
    // Qt weighs red as 11/32 in qGray, so pure red becomes 255 * 11 / 32 = 87. The next sample, at
    // (45, 45), must already be outside the square, which would catch an enlarged or shifted page.
    QCOMPARE(qGray(sheet.pixel(20, 20)), qGray(qRgb(255, 0, 0)));
    QCOMPARE(sheet.pixel(45, 45), qRgb(255, 255, 255));
    QCOMPARE(sheet.pixel(300, 420), qRgb(255, 255, 255));
}

void TestQtPrinterPrintService::printsToTheChosenQueue() {
    QVERIFY(CupsTestServer::addQueue("second-floor", "keep"));
    QtPrinterPrintService service(_pdfWorkers);
    PrintRequest request;
    request.printer = QStringLiteral("second-floor");
    const PrintOutcome outcome = blockingWait(service.printPdf(makePdf({{595, 842}, {595, 842}}), request));
    QVERIFY2(outcome.completed, qPrintable(outcome.reason));

    // The macro keeps processing events and goes on as soon as the count is 1; the 60000 ms are
    // only the upper limit.
    QTRY_COMPARE_WITH_TIMEOUT(CupsTestServer::capturedJobs().size(), 1, 60000);
    const CapturedJob job = CupsTestServer::capturedJobs().first();
    QCOMPARE(job.queue, QStringLiteral("second-floor"));
    QCOMPARE(readBatch(job.data).pages.size(), 2);
}

void TestQtPrinterPrintService::namesTheJobAfterTheBatch() {
    const BatchOutput output(std::make_shared<QtPrinterPrintService>(_pdfWorkers), nullptr, {},
                             [] { return false; });
    // The batch name has to survive the whole way to the spooler, including its Chinese
    // characters, and come back as the job title.
    QVERIFY(blockingWait(output.output(makePdf({{595, 842}}), QStringLiteral("批次_2"), {})));

    QTRY_COMPARE_WITH_TIMEOUT(CupsTestServer::capturedJobs().size(), 1, 60000);
    QCOMPARE(CupsTestServer::capturedJobs().first().title, QStringLiteral("批次_2"));
}

void TestQtPrinterPrintService::listsThePrinters() {
    QVERIFY(CupsTestServer::addQueue("second-floor", "keep"));
    // lpadmin's -D sets the description of a queue. The expected list below shows it as the
    // display name, while the default queue appears under its own name.
    QVERIFY(CupsTestServer::admin("lpadmin", {"-p", "second-floor", "-D", "二楼 A3 打印机"}));
    QtPrinterPrintService service(_pdfWorkers);
    // List comparison depends on order, so second-floor must come before the default queue. The
    // last field is true only for the default printer.
    QCOMPARE(blockingWait(service.printers()),
             (QList<SystemPrinter>{{"second-floor", "二楼 A3 打印机", false},
                                   {CupsTestServer::defaultQueue, CupsTestServer::defaultQueue, true}}));
}

void TestQtPrinterPrintService::printerProblems_data() {
    QTest::addColumn<QString>("queue");     // added with a "keep" backend; empty: none
    QTest::addColumn<QStringList>("admin"); // commands run before asking; the queue is appended to each
    QTest::addColumn<QString>("asked");     // the printer asked about; empty: the default
    QTest::addColumn<QString>("problem");

    QTest::addRow("default printer usable") << QString() << QStringList() << QString() << QString();
    QTest::addRow("named printer usable") << "second-floor" << QStringList() << "second-floor" << QString();
    QTest::addRow("missing printer") << QString() << QStringList() << "nowhere"
                                     << "打印机 nowhere 不存在";
    QTest::addRow("no default printer")
        << QString() << QStringList{"lpadmin -x"} << QString() << "没有默认打印机";
    // With the queue appended, the command becomes `cupsdisable -r Out-of-paper paused`. The
    // expected message names the printer but does not repeat the reason given to -r.
    QTest::addRow("stopped by an administrator")
        << "paused" << QStringList{"cupsdisable -r Out-of-paper"} << "paused"
        << "打印机 paused 已停止或报告了错误";
}

void TestQtPrinterPrintService::printerProblems() {
    QFETCH(QString, queue);
    QFETCH(QStringList, admin);
    QFETCH(QString, asked);
    QFETCH(QString, problem);

    // Queue and commands must be in place before the service is asked. An empty `problem` then
    // means that the printer is usable.
    QVERIFY(CupsTestServer::prepareQueue(queue, admin));
    QtPrinterPrintService service(_pdfWorkers);
    QCOMPARE(blockingWait(service.printerProblem(asked)), problem);
}

void TestQtPrinterPrintService::failures_data() {
    QTest::addColumn<bool>("printer");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("error");

    QTest::addRow("no default printer") << false << makePdf({{595, 842}}) << "Exception: 没有默认打印机";
    // The header alone looks like a PDF, so the error has to come from trying to read the content.
    // The default printer is kept here, so that its absence cannot be the cause.
    QTest::addRow("not a PDF") << true << QByteArray("%PDF-1.4 garbage")
                               << "Exception: 要打印的文档不是可读取的 PDF";
}

void TestQtPrinterPrintService::failures() {
    QFETCH(bool, printer);
    QFETCH(QByteArray, document);
    QFETCH(QString, error);

    if (!printer)
        QVERIFY(CupsTestServer::admin("lpadmin", {"-x", CupsTestServer::defaultQueue}));
    QtPrinterPrintService service(_pdfWorkers);
    // Stays empty if nothing is thrown, so a print that wrongly succeeds fails the comparison with
    // the expected text.
    QString thrown;
    try {
        blockingWait(service.printPdf(document, PrintRequest()));
    } catch (...) {
        // std::current_exception() holds the error only while it is being handled, so the text
        // must be taken inside the catch block.
        thrown = errorText(std::current_exception());
    }
    QCOMPARE(thrown, error);
    // Throwing is not enough: the failure must also leave the queue without a job.
    QVERIFY(CupsTestServer::capturedJobs().isEmpty());
}

QTEST_MAIN(TestQtPrinterPrintService)
#include "tst_qt_printer_print_service.moc"
