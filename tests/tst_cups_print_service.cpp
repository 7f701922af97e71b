#include "CupsPrintService.h"
#include "async/BlockingWait.h"
#include "printing/BatchOutput.h"
#include "protocol/AppError.h"
#include "support/CupsTestServer.h"
#include "support/TestPdf.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

namespace tessavo {

// For QCOMPARE's messages.
char* toString(const SystemPrinter& printer) {
    return QTest::toString(QStringLiteral("%1 (%2)%3")
                               .arg(printer.name, printer.description, printer.isDefault ? " default" : ""));
}

} // namespace tessavo

using namespace tessavo;
using namespace tessavo::testing;

namespace {

struct Printed {
    QStringList lines;
    bool reached = false;
};

// One batch through the output step in print mode, as a print run hands it over.
Printed printBatch(const std::shared_ptr<PrintService>& service, const QByteArray& document) {
    const BatchOutput output(service, nullptr, {}, [] { return false; });
    Printed printed;
    const LogCallback log = [&printed](const QString& line) { printed.lines.append(line); };
    const QString name = QStringLiteral("批次_1");
    printed.reached = blockingWait(output.output(document, name, log));
    return printed;
}

// Longer than any test runs: a wait that ends before it was ended by another rule.
constexpr int neverMs = 10 * 60 * 1000;

QByteArray a4Batch() {
    return makePdf({{595.275590551181, 841.8897637795275}, {595.275590551181, 841.8897637795275}});
}

} // namespace

class TestCupsPrintService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void printsTheBytesAsTheyAre();
    void printsToTheChosenQueue();
    void listsThePrinters();
    void printerProblems_data();
    void printerProblems();
    void failures_data();
    void failures();
    void printableMargins_data();
    void printableMargins();
};

void TestCupsPrintService::initTestCase() {
    const QString problem = CupsTestServer::problem();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestCupsPrintService::init() {
    QVERIFY(CupsTestServer::reset());
}

void TestCupsPrintService::printsTheBytesAsTheyAre() {
    const QByteArray document = a4Batch();
    const Printed printed = printBatch(std::make_shared<CupsPrintService>(), document);

    QCOMPARE(printed.lines,
             (QStringList{QStringLiteral("打印: 批次_1"), QStringLiteral("✓ 打印成功: 批次_1")}));
    QVERIFY(printed.reached);
    const QList<CapturedJob> jobs = CupsTestServer::capturedJobs();
    QCOMPARE(jobs.size(), 1);
    QVERIFY(jobs[0].data == document);
    QCOMPARE(jobs[0].title, QStringLiteral("批次_1"));
    QVERIFY2(jobs[0].options.split(QLatin1Char(' ')).contains(QStringLiteral("media=iso_a4_210x297mm")),
             qPrintable(jobs[0].options));
}

void TestCupsPrintService::printsToTheChosenQueue() {
    QVERIFY(CupsTestServer::addQueue("second-floor", "keep"));
    CupsPrintService service;
    const QByteArray chosen = a4Batch();
    const QByteArray unnamed = makePdf({{300, 400}});
    PrintRequest request;
    request.printer = QStringLiteral("second-floor");
    const PrintOutcome outcome = blockingWait(service.printPdf(chosen, request));
    QVERIFY2(outcome.completed, qPrintable(outcome.reason));
    // No name: the default printer, as before.
    QVERIFY(blockingWait(service.printPdf(unnamed, PrintRequest())).completed);

    const QList<CapturedJob> jobs = CupsTestServer::capturedJobs();
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobs[0].queue, QStringLiteral("second-floor"));
    QVERIFY(jobs[0].data == chosen);
    QCOMPARE(jobs[1].queue, QString::fromLatin1(CupsTestServer::defaultQueue));
    QVERIFY(jobs[1].data == unnamed);
}

void TestCupsPrintService::listsThePrinters() {
    CupsPrintService service;
    const SystemPrinter capture{CupsTestServer::defaultQueue, CupsTestServer::defaultQueue, true};
    QCOMPARE(blockingWait(service.printers()), QList<SystemPrinter>{capture});

    QVERIFY(CupsTestServer::addQueue("second-floor", "keep"));
    QVERIFY(CupsTestServer::admin("lpadmin", {"-p", "second-floor", "-D", "二楼 A3 打印机"}));
    QCOMPARE(blockingWait(service.printers()),
             (QList<SystemPrinter>{{"second-floor", "二楼 A3 打印机", false}, capture}));

    QVERIFY(CupsTestServer::admin("lpadmin", {"-d", "second-floor"}));
    QCOMPARE(blockingWait(service.printers()),
             (QList<SystemPrinter>{{"second-floor", "二楼 A3 打印机", true},
                                   {CupsTestServer::defaultQueue, CupsTestServer::defaultQueue, false}}));

    QVERIFY(CupsTestServer::admin("lpadmin", {"-x", "second-floor"}));
    QVERIFY(CupsTestServer::admin("lpadmin", {"-x", CupsTestServer::defaultQueue}));
    QCOMPARE(blockingWait(service.printers()), QList<SystemPrinter>());
}

void TestCupsPrintService::printerProblems_data() {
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
    QTest::addRow("stopped by an administrator")
        << "paused" << QStringList{"cupsdisable -r Out-of-paper"} << "paused"
        << "打印机 paused 已停止: Out-of-paper";
    QTest::addRow("stopped default printer")
        << "paused" << QStringList{"cupsdisable -r Out-of-paper", "lpadmin -d"} << QString()
        << "打印机 paused 已停止: Out-of-paper";
    QTest::addRow("not accepting jobs")
        << "closed" << QStringList{"cupsreject -r Closed-for-maintenance"} << "closed"
        << "打印机 closed 不接受打印任务: Closed-for-maintenance";
}

void TestCupsPrintService::printerProblems() {
    QFETCH(QString, queue);
    QFETCH(QStringList, admin);
    QFETCH(QString, asked);
    QFETCH(QString, problem);

    QVERIFY(CupsTestServer::prepareQueue(queue, admin));
    CupsPrintService service;
    QCOMPARE(blockingWait(service.printerProblem(asked)), problem);
}

void TestCupsPrintService::failures_data() {
    QTest::addColumn<QString>("queue");     // made the default; empty: no default printer at all
    QTest::addColumn<QString>("behaviour"); // of the queue's backend
    QTest::addColumn<QStringList>("admin"); // a command run on the queue before printing
    QTest::addColumn<int>("stallLimitMs");
    QTest::addColumn<QString>("reason"); // expected in the failure line after "✗ 打印失败: 批次_1 - "

    QTest::addRow("no default printer")
        << QString() << QString() << QStringList() << neverMs << "Exception: 没有默认打印机";
    QTest::addRow("queue disabled by an administrator")
        << "paused"
        << "keep" << QStringList{"cupsdisable", "-r", "Out of paper"} << neverMs
        << "打印机 paused 已停止: Out of paper；任务 ";
    QTest::addRow("queue rejecting jobs")
        << "closed"
        << "keep" << QStringList{"cupsreject", "-r", "Closed for maintenance"} << neverMs
        << "Exception: 打印机 closed 没有接受打印任务: ";
    QTest::addRow("backend stops the queue")
        << "jammed"
        << "stop" << QStringList() << neverMs << "打印机 jammed 已停止: Paper jam in tray 1";
    QTest::addRow("backend cancels the job")
        << "refusing"
        << "cancel" << QStringList() << neverMs << "打印机 refusing 上的任务 ";
    // Reported as failed and cancelled, so that a release later cannot print it behind the user's back.
    QTest::addRow("job held by the queue")
        << "held"
        << "keep" << QStringList{"lpadmin", "-o", "job-hold-until-default=indefinite", "-p"} << neverMs
        << "被挂起（等待指定的时间）；已取消，以免之后再打印";
    QTest::addRow("job never moves") << "stuck"
                                     << "hang" << QStringList() << 1500
                                     << "已有 1.5 秒没有进展（任务处理中，打印机处理中";
}

void TestCupsPrintService::failures() {
    QFETCH(QString, queue);
    QFETCH(QString, behaviour);
    QFETCH(QStringList, admin);
    QFETCH(int, stallLimitMs);
    QFETCH(QString, reason);

    if (queue.isEmpty()) {
        QVERIFY(CupsTestServer::admin("lpadmin", {"-x", CupsTestServer::defaultQueue}));
    } else {
        QVERIFY(CupsTestServer::addQueue(queue, behaviour));
        QVERIFY(CupsTestServer::admin("lpadmin", {"-d", queue}));
        if (!admin.isEmpty())
            QVERIFY(CupsTestServer::admin(admin[0], admin.mid(1) << queue));
    }

    CupsPrintService::Limits limits;
    limits.stallLimit = std::chrono::milliseconds(stallLimitMs);
    QElapsedTimer elapsed;
    elapsed.start();
    const Printed printed = printBatch(std::make_shared<CupsPrintService>(limits), a4Batch());

    // Ended by its own rule, not by the stall limit that bounds every wait.
    if (stallLimitMs == neverMs)
        QVERIFY(elapsed.elapsed() < stallLimitMs);
    QVERIFY(!printed.reached);
    QCOMPARE(printed.lines.size(), 2);
    QCOMPARE(printed.lines[0], QStringLiteral("打印: 批次_1"));
    const QString prefix = QStringLiteral("✗ 打印失败: 批次_1 - ");
    QVERIFY2(printed.lines[1].startsWith(prefix) && printed.lines[1].mid(prefix.size()).contains(reason),
             qPrintable(printed.lines[1]));
    QVERIFY(CupsTestServer::capturedJobs().isEmpty());
    // Nothing left behind to print once someone resumes the queue.
    if (!queue.isEmpty())
        QCOMPARE(CupsTestServer::activeJobCount(queue), 0);
}

// A PPD for a laser printer that cannot print the outer 12 pt of A4 (18 pt at the bottom edge).
const char* const marginsPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "MARGINS.PPD"
*Manufacturer: "Test"
*Product: "(Margins)"
*ModelName: "Margins"
*ShortNickName: "Margins"
*NickName: "Margins"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "12 18 583 830"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)PPD";

void TestCupsPrintService::printableMargins_data() {
    QTest::addColumn<QString>("asked"); // empty: the default printer
    QTest::addColumn<bool>("fails");
    QTest::addColumn<Margins>("margins");

    // The raw queue of the tests knows no media: nothing to keep free.
    QTest::addRow("a queue that reports none") << QString() << false << Margins();
    QTest::addRow("a PPD's imageable area") << "laser" << false << Margins{12, 12, 12, 18};
    QTest::addRow("missing printer") << "nowhere" << true << Margins();
}

void TestCupsPrintService::printableMargins() {
    QFETCH(QString, asked);
    QFETCH(bool, fails);
    QFETCH(Margins, margins);

    QTemporaryDir dir;
    const QString ppd = dir.filePath(QStringLiteral("laser.ppd"));
    writeFile(ppd, marginsPpd);
    QVERIFY(CupsTestServer::admin("lpadmin", {"-p", "laser", "-E", "-v",
                                              QStringLiteral("%1://keep").arg(CupsTestServer::defaultQueue),
                                              "-P", ppd}));
    CupsPrintService service;
    QFuture<Margins> reading = service.printableMargins(asked);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(AppError, blockingWait(reading));
        return;
    }
    const Margins read = blockingWait(reading);
    // IPP carries hundredths of a millimetre: 12 pt comes back as 4.23 mm.
    const double rounding = 72 / 2540.0;
    QVERIFY2(
        qAbs(read.left - margins.left) <= rounding && qAbs(read.top - margins.top) <= rounding &&
            qAbs(read.right - margins.right) <= rounding && qAbs(read.bottom - margins.bottom) <= rounding,
        qPrintable(
            QStringLiteral("%1 %2 %3 %4").arg(read.left).arg(read.top).arg(read.right).arg(read.bottom)));
}

QTEST_GUILESS_MAIN(TestCupsPrintService)
#include "tst_cups_print_service.moc"
