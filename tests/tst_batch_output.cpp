/*
 * Checks where BatchOutput sends a finished PDF: in preview mode to a new file in the temporary
 * folder that a launcher then opens, otherwise to the print service. A test builds it from fakes
 * and small lambdas for folder, preview flag and clock, and mostly runs one batch through
 * outputBatch(). It then compares the log lines and the returned flag, what the fakes recorded and
 * what lies on disk. The fakes can fail both during the call and later through their future, as
 * the two paths reach BatchOutput differently. systemTemporaryFolder() is tested on its own
 * through TMPDIR.
 */
#include "async/BlockingWait.h"
#include "printing/BatchOutput.h"
#include "printing/SystemTemporaryFolder.h"
#include "protocol/MessageError.h"
#include "support/TestPdf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrent>

using namespace tessavo;
using namespace tessavo::testing;

namespace {

// The desktop's file opener cannot run here; this one answers as told and remembers what it was asked.
class FakeLauncher : public UrlLauncher {
public:
    // Throws fails inside openUrl(), before there is a future; FailsLater hands out a future that
    // ends in an exception. A caller has to handle both.
    enum class Answer { Opens, Refuses, Throws, FailsLater };

    explicit FakeLauncher(Answer answer)
        : _answer(answer) {}

    // The URL is noted before the answer is chosen, so a call that throws is recorded too.
    QFuture<bool> openUrl(const QUrl& url) override {
        asked.append(url);
        switch (_answer) {
        case Answer::Opens:
            return QtFuture::makeReadyFuture(true);
        case Answer::Refuses:
            return QtFuture::makeReadyFuture(false);
        case Answer::Throws:
            throw MessageError(QStringLiteral("no desktop"));
        case Answer::FailsLater:
            break;
        }
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void and give a QFuture<void>.
        return QtConcurrent::run([]() -> bool { throw MessageError(QStringLiteral("opener crashed")); });
    }

    QList<QUrl> asked;

private:
    Answer _answer;
};

// Stands in for a printer: answers every job the same way, on a worker, and keeps what it was given. The
// answer waits for the caller's event loop to turn, so that the caller always meets a job still under
// way, as with a real print system.
class ScriptedPrinter : public PrintService {
public:
    // Throws fails in the call itself; Fails throws on the worker and arrives through the future.
    // NotCompleted and Unknown are ordinary results without an exception.
    enum class Answer { Completes, NotCompleted, Unknown, Fails, Throws };

    explicit ScriptedPrinter(Answer answer)
        : _answer(answer) {}

    // Document and request are stored before anything can throw, so refused jobs count as well.
    // The returned future finishes only if the application's event loop runs; a caller that blocks
    // that loop would wait forever.
    QFuture<PrintOutcome> printPdf(const QByteArray& document, const PrintRequest& request) override {
        documents.append(document);
        requests.append(request);
        if (_answer == Answer::Throws)
            throw MessageError(QStringLiteral("There is no default printer"));
        // Copied so that the worker holds no pointer to this object and does not depend on its
        // lifetime.
        const Answer answer = _answer;
        // Shared, since the timer's lambda and the worker both use it and either may be the last
        // to let go.
        auto loopTurned = std::make_shared<QSemaphore>();
        QTimer::singleShot(0, QCoreApplication::instance(), [loopTurned] { loopTurned->release(); });
        return QtConcurrent::run([answer, loopTurned]() -> PrintOutcome {
            loopTurned->acquire();
            if (answer == Answer::Fails)
                throw MessageError(QStringLiteral("The printer q did not accept the job: closed"));
            if (answer == Answer::NotCompleted)
                return {false, QStringLiteral("Job 3 on q was aborted")};
            // The third value marks the outcome as unknown and the fourth is the job number, which
            // the "end unknown" row of prints_data() expects to see in the log line.
            if (answer == Answer::Unknown)
                return {false, QStringLiteral("The print server no longer knows job 7 on q"), true, 7};
            return {true, {}};
        });
    }

    // Both lists grow by one per call, so the same index in each belongs to the same job.
    QList<QByteArray> documents;
    QList<PrintRequest> requests;

private:
    Answer _answer;
};

// The clock reading for tests that need a known file name. It gives preview_1797000000123.pdf, and
// the tests spell those digits out, so both must change together.
constexpr qint64 fixedMs = 1797000000123;

// What one batch left behind: its log lines in order and the result of the task.
struct Run {
    QStringList lines;
    bool reached = false;
};

// The log callback may hold a reference to the local run because blockingWait() returns only when
// the task is over. The batch name is fixed here, and the expected lines of the tests repeat it.
Run outputBatch(const BatchOutput& output, const QByteArray& document) {
    Run run;
    const LogCallback log = [&run](const QString& line) { run.lines.append(line); };
    const QString name = QStringLiteral("批次_1");
    run.reached = blockingWait(output.output(document, name, log));
    return run;
}

} // namespace

class TestBatchOutput : public QObject {
    Q_OBJECT

private slots:
    void init();
    void previews_data();
    void previews();
    void previewNamedByTheClock();
    void previewNeverTakesAnExistingPath_data();
    void previewNeverTakesAnExistingPath();
    void noTemporaryFolder();
    void systemTemporaryFolder_data();
    void systemTemporaryFolder();
    void prints_data();
    void prints();
    void previewFlagReadForEachBatch();
    void taskOutlivesItsArgumentsAndOutput();

private:
    // Replaced before each test function and each data row, which also deletes the folder of the
    // one before; file counts can therefore start from zero.
    std::unique_ptr<QTemporaryDir> _temp;
    QByteArray _document;
};

void TestBatchOutput::init() {
    _temp = std::make_unique<QTemporaryDir>();
    QVERIFY(_temp->isValid());
    // One page, its size given in points. prints() expects exactly these two numbers in the print
    // request.
    _document = makePdf({{595.275590551181, 841.8897637795275}});
}

// Answers travel as int and are cast back in the test, which spares registering the enum with Qt's
// meta types. The path stays a %1 because rows are built before init() has made the folder.
void TestBatchOutput::previews_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("lastLine"); // %1: the preview file's path
    QTest::addColumn<bool>("reached");

    QTest::addRow("opened") << int(FakeLauncher::Answer::Opens) << "✓ 预览文件已打开: %1" << true;
    QTest::addRow("launcher says no")
        << int(FakeLauncher::Answer::Refuses) << "错误: 无法打开文件 %1" << false;
    // An exception in the call and one from the future must end in the same form of line, "✗ 打印失败:
    // name - Exception: text".
    QTest::addRow("launcher throws") << int(FakeLauncher::Answer::Throws)
                                     << "✗ 打印失败: 批次_1 - Exception: no desktop" << false;
    QTest::addRow("launcher fails later")
        << int(FakeLauncher::Answer::FailsLater) << "✗ 打印失败: 批次_1 - Exception: opener crashed" << false;
}

void TestBatchOutput::previews() {
    QFETCH(int, answer);
    QFETCH(QString, lastLine);
    QFETCH(bool, reached);

    const auto launcher = std::make_shared<FakeLauncher>(FakeLauncher::Answer(answer));
    // A printer that would succeed, so that a batch wrongly sent to it would show up in its
    // documents.
    const auto printer = std::make_shared<ScriptedPrinter>(ScriptedPrinter::Answer::Completes);
    const QString folder = _temp->path();
    const BatchOutput output(
        printer, launcher, [folder] { return folder; }, [] { return true; }, [] { return fixedMs; });
    const Run run = outputBatch(output, _document);

    const QString path = folder + QStringLiteral("/preview_1797000000123.pdf");
    // arg() is applied only to rows with a %1, as QString warns about a missing placeholder; the
    // two rows with exceptions do not name the path.
    QCOMPARE(run.lines,
             (QStringList{QStringLiteral("打印: 批次_1"), QStringLiteral("预览模式: 保存并打开文件..."),
                          lastLine.contains(QLatin1String("%1")) ? lastLine.arg(path) : lastLine}));
    QCOMPARE(run.reached, reached);
    // The file stays whatever the launcher did, holding the batch as it is.
    QVERIFY(readFile(path) == _document);
    // Asked exactly once: a refusal or an error is not followed by another try.
    QCOMPARE(launcher->asked, QList<QUrl>{QUrl::fromLocalFile(path)});
    QCOMPARE(launcher->asked[0].scheme(), QStringLiteral("file"));
    QVERIFY(printer->documents.isEmpty());
}

void TestBatchOutput::previewNamedByTheClock() {
    const auto launcher = std::make_shared<FakeLauncher>(FakeLauncher::Answer::Opens);
    const QString folder = _temp->path();
    // The clock argument is left out, so the default one is tested. The printer is null, which
    // preview mode must not touch.
    const BatchOutput output(
        nullptr, launcher, [folder] { return folder; }, [] { return true; });
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const Run run = outputBatch(output, _document);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    QVERIFY(run.reached);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    static const QRegularExpression name(QStringLiteral("^preview_(\\d+)\\.pdf$"));
    const QRegularExpressionMatch match = name.match(files[0]);
    QVERIFY2(match.hasMatch(), qPrintable(files[0]));
    const qint64 ms = match.captured(1).toLongLong();
    // Both ends count, since the whole run can fit within a single millisecond.
    QVERIFY(ms >= before && ms <= after);
}

void TestBatchOutput::previewNeverTakesAnExistingPath_data() {
    QTest::addColumn<QString>("occupant"); // what is at the preview's path before the call

    QTest::addRow("a file") << "file";
    QTest::addRow("a link to a file") << "link";
    QTest::addRow("a link to nothing") << "dangling link";
}

// Fixed clock and folder make the preview's path known in advance, so it can be occupied
// beforehand. The batch must then fail without opening anything and leave the occupant as it was.
void TestBatchOutput::previewNeverTakesAnExistingPath() {
    QFETCH(QString, occupant);

    const QString folder = _temp->path();
    const QString path = folder + QStringLiteral("/preview_1797000000123.pdf");
    const QString victim = folder + QStringLiteral("/victim.txt");
    const QByteArray someoneElses = "someone else's file";
    if (occupant == QLatin1String("file")) {
        writeFile(path, someoneElses);
    } else {
        if (occupant == QLatin1String("link"))
            writeFile(victim, someoneElses);
        // Makes path a link to victim. For "dangling link" the victim was not written, and the
        // link is still created.
        QVERIFY(QFile::link(victim, path));
    }

    const auto launcher = std::make_shared<FakeLauncher>(FakeLauncher::Answer::Opens);
    const BatchOutput output(
        nullptr, launcher, [folder] { return folder; }, [] { return true; }, [] { return fixedMs; });
    const Run run = outputBatch(output, _document);

    QVERIFY(!run.reached);
    // The two opening lines and the failure; nothing is logged after it.
    QCOMPARE(run.lines.size(), 3);
    const QString failure =
        QStringLiteral("✗ 打印失败: 批次_1 - FileSystemException: Cannot create file, path = '") + path +
        QStringLiteral("'");
    // Only the start is compared, because what follows the path is not fixed by this test.
    QVERIFY2(run.lines[2].startsWith(failure), qPrintable(run.lines[2]));
    QVERIFY(launcher->asked.isEmpty());
    if (occupant == QLatin1String("file")) {
        QVERIFY(readFile(path) == someoneElses);
    } else {
        // The link must still point where it did. For the dangling one, a write that followed the
        // link would have created victim.txt, so the file's absence is checked as well.
        QCOMPARE(QFileInfo(path).symLinkTarget(), victim);
        if (occupant == QLatin1String("link"))
            QVERIFY(readFile(victim) == someoneElses);
        else
            QVERIFY(!QFileInfo::exists(victim));
    }
}

// An exception from the folder lookup must become a log line and a false result, and must not
// escape from the task.
void TestBatchOutput::noTemporaryFolder() {
    const auto launcher = std::make_shared<FakeLauncher>(FakeLauncher::Answer::Opens);
    const BatchOutput output(
        nullptr, launcher,
        []() -> QString { throw MessageError(QStringLiteral("Unable to get temporary directory")); },
        [] { return true; });
    const Run run = outputBatch(output, _document);

    QCOMPARE(
        run.lines,
        (QStringList{QStringLiteral("打印: 批次_1"), QStringLiteral("预览模式: 保存并打开文件..."),
                     QStringLiteral("✗ 打印失败: 批次_1 - Exception: Unable to get temporary directory")}));
    QVERIFY(!run.reached);
    QVERIFY(launcher->asked.isEmpty());
}

void TestBatchOutput::systemTemporaryFolder_data() {
    QTest::addColumn<QString>("tmpdir"); // relative to the test's folder
    QTest::addColumn<QString>("expected");

    QTest::addRow("as named") << "t"
                              << "t";
    QTest::addRow("trailing separator dropped") << "t/"
                                                << "t";
    // An empty expected value stands for a failed lookup.
    QTest::addRow("missing folder") << "missing" << QString();
}

// TMPDIR belongs to the whole process, so nothing is checked between changing it and putting it
// back: a failing QCOMPARE returns at once and would leave it changed for later tests.
void TestBatchOutput::systemTemporaryFolder() {
#ifdef Q_OS_WIN
    QSKIP("TMPDIR is how Unix systems name the temporary folder");
#endif
    QFETCH(QString, tmpdir);
    QFETCH(QString, expected);

    // Only "t" is created, so "missing" names a folder that does not exist.
    QVERIFY(QDir(_temp->path()).mkpath(QStringLiteral("t")));
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", (_temp->path() + QLatin1Char('/') + tmpdir).toLocal8Bit());
    QString folder;
    QString error;
    try {
        // Qualified, because inside this class the bare name would find this test method.
        folder = tessavo::systemTemporaryFolder();
    } catch (...) {
        error = errorText(std::current_exception());
    }
    qputenv("TMPDIR", saved);

    if (expected.isEmpty()) {
        QCOMPARE(error, QStringLiteral("Exception: Unable to get temporary directory"));
    } else {
        // Compared before the folder, so that an unexpected error shows its text in the test
        // report.
        QCOMPARE(error, QString());
        QCOMPARE(folder, _temp->path() + QLatin1Char('/') + expected);
    }
}

void TestBatchOutput::prints_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<bool>("reached");

    QTest::addRow("completed") << int(ScriptedPrinter::Answer::Completes) << "✓ 打印成功: 批次_1" << true;
    // The text of an unsuccessful outcome goes into the line as it is; the rows with exceptions
    // below get "Exception: " in front.
    QTest::addRow("ended without completing") << int(ScriptedPrinter::Answer::NotCompleted)
                                              << "✗ 打印失败: 批次_1 - Job 3 on q was aborted" << false;
    // The result is false here too, but the line warns instead of reporting a failure and points
    // to job 7 in the queue, since the job may have been printed.
    QTest::addRow("end unknown")
        << int(ScriptedPrinter::Answer::Unknown)
        << "⚠ 打印结果未知: 批次_1 - 请查看打印机队列中的作业 7: The print server no longer knows job 7 on q"
        << false;
    QTest::addRow("job refused")
        << int(ScriptedPrinter::Answer::Fails)
        << "✗ 打印失败: 批次_1 - Exception: The printer q did not accept the job: closed" << false;
    QTest::addRow("no printer") << int(ScriptedPrinter::Answer::Throws)
                                << "✗ 打印失败: 批次_1 - Exception: There is no default printer" << false;
}

void TestBatchOutput::prints() {
    QFETCH(int, answer);
    QFETCH(QString, lastLine);
    QFETCH(bool, reached);

    const auto printer = std::make_shared<ScriptedPrinter>(ScriptedPrinter::Answer(answer));
    const auto launcher = std::make_shared<FakeLauncher>(FakeLauncher::Answer::Opens);
    const QString folder = _temp->path();
    const BatchOutput output(
        printer, launcher, [folder] { return folder; }, [] { return false; });
    const Run run = outputBatch(output, _document);

    QCOMPARE(run.lines, (QStringList{QStringLiteral("打印: 批次_1"), lastLine}));
    QCOMPARE(run.reached, reached);
    QCOMPARE(printer->documents.size(), 1);
    QVERIFY(printer->documents[0] == _document);
    const PrintRequest& request = printer->requests[0];
    // BatchOutput names no printer in its request.
    QCOMPARE(request.printer, QString());
    QCOMPARE(request.jobName, QStringLiteral("批次_1"));
    QCOMPARE(request.pageSizePoints, QSizeF(595.275590551181, 841.8897637795275));
    // The launcher and folder would have worked, so their being unused shows that printing leaves
    // the preview path alone.
    QVERIFY(launcher->asked.isEmpty());
    QVERIFY(QDir(folder).isEmpty());
}

// One BatchOutput runs three batches while the flag changes between them: preview, print, preview.
// The flag must be read exactly once per batch, neither remembered from construction nor asked
// again midway.
void TestBatchOutput::previewFlagReadForEachBatch() {
    const auto printer = std::make_shared<ScriptedPrinter>(ScriptedPrinter::Answer::Completes);
    const auto launcher = std::make_shared<FakeLauncher>(FakeLauncher::Answer::Opens);
    const QString folder = _temp->path();
    int reads = 0;
    bool preview = true;
    qint64 ms = fixedMs;
    const BatchOutput output(
        printer, launcher, [folder] { return folder; },
        [&] {
            ++reads;
            return preview;
        },
        [&ms] { return ms++; });

    QVERIFY(outputBatch(output, _document).reached);
    QCOMPARE(reads, 1);
    preview = false;
    QVERIFY(outputBatch(output, _document).reached);
    QCOMPARE(reads, 2);
    preview = true;
    QVERIFY(outputBatch(output, _document).reached);
    QCOMPARE(reads, 3);

    // The middle batch went to the printer, and the other two each left a file and a launcher
    // call.
    QCOMPARE(printer->documents.size(), 1);
    QCOMPARE(launcher->asked.size(), 2);
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void TestBatchOutput::taskOutlivesItsArgumentsAndOutput() {
    const auto printer = std::make_shared<ScriptedPrinter>(ScriptedPrinter::Answer::Completes);
    QStringList lines;
    // Declared outside the block so that it survives the BatchOutput that started it.
    QCoro::Task<bool> task;
    {
        // Everything the call was given is gone before the print service answers.
        auto output = std::make_unique<BatchOutput>(printer, nullptr, BatchOutput::TemporaryFolderLookup(),
                                                    [] { return false; });
        // The document, name and callback are temporaries that end with this statement, and output
        // ends with the block, so the task must keep its own copies. ScriptedPrinter cannot answer
        // until blockingWait() turns the event loop, so the job is still open when they go. The
        // list of lines outlives the task and may be captured by reference.
        task = output->output(QByteArray(_document), QStringLiteral("批次_") + QString::number(7),
                              [&lines](const QString& line) { lines.append(line); });
    }
    QVERIFY(blockingWait(std::move(task)));
    QCOMPARE(lines, (QStringList{QStringLiteral("打印: 批次_7"), QStringLiteral("✓ 打印成功: 批次_7")}));
}

// Without a GUI there is still a QCoreApplication, whose event loop the printer's timer and
// blockingWait() depend on.
QTEST_GUILESS_MAIN(TestBatchOutput)
#include "tst_batch_output.moc"
