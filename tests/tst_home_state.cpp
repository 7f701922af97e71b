/*
 * Drives HomePageState over real files in a temporary folder and compares its queue, log lines,
 * notices and sheet plan with exact expected text. In most tests a Bench makes the files, runs the
 * intake coroutine to its end and reads back relative paths and log messages without their time
 * stamps. The tests that need worker limits, changing sheet options or a saved list build a
 * HomePageState of their own, and wait for background checks by polling. Times, limits and options
 * reach the state through callbacks, so a test can change them after the state was built. Natural
 * ordering and the run plan are also tested directly, from tables of names and hand-made
 * measurements.
 */
#include "async/BlockingWait.h"
#include "config/PreferencesService.h"
#include "home/HomePageState.h"
#include "intake/NaturalOrder.h"
#include "intake/PdfFileFinder.h"
#include "platform/FileSystem.h"
#include "protocol/NativePath.h"
#include "support/FakeFileChooser.h"
#include "support/HostilePdf.h"
#include "support/TestPdf.h"
#include "support/Unprivileged.h"
#include "workers/PdfWorkerPool.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <cstdio>

#include <unistd.h>

using namespace tessavo;
using namespace tessavo::testing;

// Lets a SheetOptions be held in a QVariant, which the options column of the runPlan table relies
// on. The macro has to stand at global scope with the qualified name.
Q_DECLARE_METATYPE(tessavo::SheetOptions)

namespace {

// The 999 milliseconds show that the log cuts the fraction off: rounding would give 09:05:04, and
// the prefix that messages() strips is 09:05:03.
const QDateTime fixedNow(QDate(2026, 12, 16), QTime(9, 5, 3, 999));

// A workbench state over a temporary folder, with a fixed clock and a configurable maximum.
struct Bench {
    // Declared first so that it is destroyed last: the folder still exists while the state and its
    // model go away. The members below also depend on their order, as the state is built from the
    // chooser and its callback reads max.
    QTemporaryDir dir;
    std::shared_ptr<FakeFileChooser> chooser = std::make_shared<FakeFileChooser>();
    // Read through the callback in the state's facilities, so a test can assign a new limit at any
    // point and the state sees it the next time it asks.
    qint64 max = 100;
    HomePageState state{
        {.chooser = chooser, .maxFileCount = [this] { return max; }, .now = [] { return fixedNow; }}};
    // Every change of the list is checked against the rules of Qt's item models.
    QAbstractItemModelTester listTester{&state.fileList(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest};

    // Joins as plain text and cleans nothing: "./a.pdf" stays different from "a.pdf", which the
    // duplicate tests need. An empty argument gives the folder itself.
    QString path(const QString& relative) const {
        return relative.isEmpty() ? dir.path() : dir.path() + QLatin1Char('/') + relative;
    }

    // "a.pdf" a file, "sub/" a folder, "l.pdf -> a.pdf" a symbolic link (target relative to the link).
    void make(const QStringList& entries) const {
        for (const QString& entry : entries) {
            // Tested before the other two forms, because a link entry would otherwise be made as a
            // file with an arrow in its name. The target is passed on unresolved, so "d/sub ->
            // ../real" is relative to d, and it need not exist.
            if (entry.contains(QLatin1String(" -> "))) {
                const QStringList parts = entry.split(QLatin1String(" -> "));
                QDir().mkpath(QFileInfo(path(parts[0])).path());
                QVERIFY(QFile::link(parts[1], path(parts[0])));
            } else if (entry.endsWith(QLatin1Char('/'))) {
                QVERIFY(QDir().mkpath(path(entry)));
            } else {
                QDir().mkpath(QFileInfo(path(entry)).path());
                QFile file(path(entry));
                QVERIFY(file.open(QIODevice::WriteOnly));
                // Text files get this PDF header too, so a row such as "notes.txt" shows that the
                // name decides what the intake takes, not the content.
                file.write("%PDF-1.7\n");
            }
        }
    }

    // Makes no files, so a test can pass paths that do not exist. It returns when the coroutine
    // has finished; the queue and the intake's log lines can be checked right after it.
    void intake(const QStringList& relativePaths) {
        QStringList paths;
        for (const QString& p : relativePaths)
            paths.append(path(p));
        blockingWait(state._processIncomingFiles(paths));
    }

    // Queues `relativePaths` (made first) and forgets the log lines that wrote.
    void queue(const QStringList& relativePaths) {
        make(relativePaths);
        intake(relativePaths);
        state.clearLogs();
    }

    // Cuts the prefix by its length, 11 characters, without looking at it. This holds because
    // every line of a Bench is stamped with fixedNow; a state with the real clock has to compare
    // with endsWith instead.
    QStringList messages() const {
        QStringList result;
        for (const QString& line : state.logs())
            result.append(line.mid(QStringLiteral("[09:05:03] ").size()));
        return result;
    }

    // The extra 1 removes the slash after the folder. What remains is the text after it, so a file
    // queued as "./a.pdf" comes back with its dot.
    QStringList queued() const {
        QStringList result;
        for (const QueuedFilePtr& file : state.files())
            result.append(file->path().mid(dir.path().size() + 1));
        return result;
    }
};

// Pads to two digits: numbered("q%1.pdf", 3) gives q01.pdf, q02.pdf and q03.pdf. Up to 99 names,
// text order and number order therefore agree, and an expected list holds under either.
QStringList numbered(const QString& pattern, int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(pattern.arg(i, 2, 10, QLatin1Char('0')));
    return names;
}

} // namespace

// Qt Test runs a slot once for each row of the table that its partner ending in _data fills, and
// once if it has no such partner. Each run builds its own state and folder, so no test depends on
// what another left behind.
class TestHomeState : public QObject {
    Q_OBJECT

private slots:
    void logLineFormat_data();
    void logLineFormat();
    void logKeepsEveryLineUntilCleared();

    void removeAndClear();
    void selection();

    void intake_data();
    void intake();
    void intakeTakesFoundFilesInListingOrder();
    void intakeMakesRoomWhenAFileIsRemovedMeanwhile();
    void unreadableSubfolder();
    void nameThatIsNotUtf8KeepsItsBytes();
    void naturalOrder_data();
    void naturalOrder();
    void folderIsTakenInExplorerOrder();
    void choosers_data();
    void choosers();
    void dropTakesPathsItNoLongerHolds();
    void filesAreCheckedOnArrival();
    void vectorSheetsReadPageOneAsVectors();
    void runPlan_data();
    void runPlan();
    void intakeNotices_data();
    void intakeNotices();
    void listIsKeptForTheNextStart();
};

void TestHomeState::logLineFormat_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");
    // Rounding would turn this into 09:05:04, and the next row into midnight.
    QTest::addRow("fraction dropped") << QTime(9, 5, 3, 999) << "x"
                                      << "[09:05:03] x";
    QTest::addRow("last millisecond of the day") << QTime(23, 59, 59, 999) << "x"
                                                 << "[23:59:59] x";
    QTest::addRow("midnight") << QTime(0, 0, 0, 0) << "x"
                              << "[00:00:00] x";
    QTest::addRow("empty message keeps the space") << QTime(12, 0, 0) << ""
                                                   << "[12:00:00] ";
    // The break stays inside one entry: logLineFormat expects a single string and a single
    // inserted row, however many lines the text takes on screen.
    QTest::addRow("leading line break") << QTime(12, 0, 0) << "\n生成了 2 个批次"
                                        << "[12:00:00] \n生成了 2 个批次";
    QTest::addRow("not trimmed") << QTime(12, 0, 0) << "  a  "
                                 << "[12:00:00]   a  ";
}

void TestHomeState::logLineFormat() {
    QFETCH(QTime, time);
    QFETCH(QString, message);
    QFETCH(QString, line);
    // Only the clock is supplied, as adding a log line needs nothing else here. The callback holds
    // a reference to the row's time, which outlives the state.
    HomePageState state({.now = [&] { return QDateTime(QDate(2026, 1, 1), time); }});
    QAbstractItemModelTester tester(&state.log(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Created before the line is added, because a spy counts just the signals sent while it
    // exists.
    QSignalSpy added(&state.log(), &LogModel::rowsInserted);
    state._addLog(message);
    QCOMPARE(state.logs(), QStringList{line});
    QCOMPARE(added.size(), 1);
    QCOMPARE(state.log().index(0).data().toString(), line);
}

void TestHomeState::logKeepsEveryLineUntilCleared() {
    Bench bench;
    // Far more lines than a session would normally write, so that a cap on the log would show. A
    // cap that drops old lines would change the first message from "0", and one that refuses new
    // lines would change the last.
    for (int i = 0; i < 20000; ++i)
        bench.state._addLog(QString::number(i));
    QCOMPARE(bench.state.logs().size(), 20000);
    QCOMPARE(bench.messages().first(), QStringLiteral("0"));
    QCOMPARE(bench.messages().last(), QStringLiteral("19999"));

    // A view starts again on a reset, instead of being told of 20,000 removals. (The model's tester
    // checks every row at each change: it watches from here on.)
    QAbstractItemModelTester tester(&bench.state.log(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&bench.state.log(), &LogModel::modelReset);
    bench.state.clearLogs();
    QVERIFY(bench.state.logs().isEmpty());
    QCOMPARE(reset.size(), 1);
    // A line added after the reset must arrive as the first row, with the tester still watching
    // the model.
    bench.state._addLog(QStringLiteral("after"));
    QCOMPARE(bench.messages(), QStringList{"after"});
}

void TestHomeState::removeAndClear() {
    Bench bench;
    bench.queue({"a.pdf", "b.pdf", "c.pdf"});
    // A copy of the list, so files[1] and files[2] keep meaning b.pdf and c.pdf while the state's
    // own list shrinks.
    const QList<QueuedFilePtr> files = bench.state.files();

    // Selecting a.pdf first separates two cases: removing another row keeps the selection, and
    // removing the selected row clears it instead of moving it to a neighbour.
    bench.state.selectFile(files[0]);
    bench.state._removeFile(files[1]);
    QCOMPARE(bench.queued(), (QStringList{"a.pdf", "c.pdf"}));
    QCOMPARE(bench.state.selectedFile(), files[0]);
    bench.state._removeFile(files[0]);
    QCOMPARE(bench.state.selectedFile(), nullptr);
    bench.state._removeFile(files[2]);
    QCOMPARE(bench.messages(),
             (QStringList{"已删除: b.pdf (剩余: 2)", "已删除: a.pdf (剩余: 1)", "已删除: c.pdf (剩余: 0)"}));

    // A name that looks like a placeholder is shown as it is.
    bench.state.clearLogs();
    // Guards against filling the message by chained arg() calls. With the name put in first, the
    // text would hold "%2 %1.pdf", and the next call would write the count into the name: "%2
    // 1.pdf".
    bench.queue({"%2 %1.pdf", "d.pdf"});
    // d.pdf is selected and stays in the list, so that _clearFiles has both a row and a selection
    // to drop.
    bench.state.selectFile(bench.state.files().last());
    bench.state._removeFile(bench.state.files().first());
    QCOMPARE(bench.messages(), QStringList{"已删除: %2 %1.pdf (剩余: 1)"});
    bench.state._clearFiles();
    QVERIFY(bench.state.files().isEmpty());
    QCOMPARE(bench.state.selectedFile(), nullptr);
    QCOMPARE(bench.messages().last(), QStringLiteral("已清空文件列表"));
}

void TestHomeState::selection() {
    Bench bench;
    bench.queue({"a.pdf", "b.pdf"});
    // Both spies start after the queue is filled, so they count what the selection does and not
    // the insertion of rows.
    QSignalSpy changed(&bench.state.fileList(), &FileListModel::selectionChanged);
    QSignalSpy rows(&bench.state.fileList(), &FileListModel::dataChanged);
    const QueuedFilePtr a = bench.state.files()[0];
    // Nothing was selected before, so there is no old row to redraw and one dataChanged is enough.
    bench.state.selectFile(a);
    bench.state.selectFile(a);
    QCOMPARE(changed.size(), 1); // tapping the selected row again changes nothing
    QCOMPARE(rows.size(), 1);    // only the row that became selected is redrawn

    // The selection is the entry itself: an equal path elsewhere is another file.
    bench.state.selectFile(makeQueuedFile(a->path()));
    QCOMPARE(bench.state.selectedFile(), a);

    // Adding files leaves the selection alone.
    bench.queue({"c.pdf"});
    QCOMPARE(bench.state.selectedFile(), a);
}

// The entries are made on disk but not queued, alreadyQueued is made and queued before the limit
// applies, and incoming is what gets dropped. The expected messages are the complete log of that
// drop, in order. Where queuedStart is shorter than queuedCount, the rest of the list is left
// open.
void TestHomeState::intake_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("alreadyQueued");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QStringList>("incoming");
    QTest::addColumn<int>("queuedCount");
    QTest::addColumn<QStringList>("queuedStart"); // the list must start with these
    QTest::addColumn<QStringList>("messages");

    QTest::addRow("same file dropped again")
        << QStringList{} << QStringList{"a.pdf"} << qint64(100) << QStringList{"a.pdf"} << 1
        << QStringList{"a.pdf"} << QStringList{"跳过 1 个重复文件"};
    QTest::addRow("a text file") << QStringList{"notes.txt"} << QStringList{} << qint64(100)
                                 << QStringList{"notes.txt"} << 0 << QStringList{}
                                 << QStringList{"未找到 PDF 文件"};
    QTest::addRow("an empty folder") << QStringList{"empty/"} << QStringList{} << qint64(100)
                                     << QStringList{"empty"} << 0 << QStringList{}
                                     << QStringList{"未找到 PDF 文件"};
    // "y.pdfa" and "z.pdf.txt" contain .pdf without ending in it, so a search for the text
    // anywhere in the name would wrongly find them.
    QTest::addRow("no PDF at any depth")
        << QStringList{"d/x.txt", "d/e/y.pdfa", "d/e/f/z.pdf.txt"} << QStringList{} << qint64(100)
        << QStringList{"d"} << 0 << QStringList{} << QStringList{"未找到 PDF 文件"};
    QTest::addRow("PDF in a sub-subfolder")
        << QStringList{"d/e/f/deep.pdf", "d/e/note.txt"} << QStringList{} << qint64(100) << QStringList{"d"}
        << 1 << QStringList{"d/e/f/deep.pdf"} << QStringList{"已添加 1 个新文件 (总计: 1 个)"};
    // Five paths are dropped and three are taken. The other two leave no log line of their own,
    // because files of other kinds are passed over silently once something was added.
    QTest::addRow("letter case of .pdf")
        << QStringList{"A.PDF", "b.Pdf", "c.pdf.txt", "d.pdfa", "e.pdf"} << QStringList{} << qint64(100)
        << QStringList{"A.PDF", "b.Pdf", "c.pdf.txt", "d.pdfa", "e.pdf"} << 3
        << QStringList{"A.PDF", "b.Pdf", "e.pdf"} << QStringList{"已添加 3 个新文件 (总计: 3 个)"};
    QTest::addRow("OFD and pictures dropped, endings in any case")
        << QStringList{"scan.JPG", "inv.ofd", "r.Webp", "n.ofd.txt"} << QStringList{} << qint64(100)
        << QStringList{"scan.JPG", "inv.ofd", "r.Webp", "n.ofd.txt"} << 3
        << QStringList{"scan.JPG", "inv.ofd", "r.Webp"} << QStringList{"已添加 3 个新文件 (总计: 3 个)"};
    // A path that does not exist is reported like a folder without PDF files, and not as an error.
    QTest::addRow("missing path") << QStringList{} << QStringList{} << qint64(100) << QStringList{"gone.pdf"}
                                  << 0 << QStringList{} << QStringList{"未找到 PDF 文件"};
    // Duplicates are found by path text, without resolving it. The two spellings name one file on
    // disk and still make two rows, hence the total of 2.
    QTest::addRow("same file under another path text")
        << QStringList{} << QStringList{"a.pdf"} << qint64(100) << QStringList{"./a.pdf"} << 2
        << QStringList{"a.pdf", "./a.pdf"} << QStringList{"已添加 1 个新文件 (总计: 2 个)"};
    // Fixes the order of the lines, additions before duplicates. The text file is counted in
    // neither.
    QTest::addRow("added, duplicate and new in one drop")
        << QStringList{"n.pdf"} << QStringList{"a.pdf"} << qint64(100)
        << QStringList{"a.pdf", "n.pdf", "x.txt"} << 2 << QStringList{"a.pdf", "n.pdf"}
        << QStringList{"已添加 1 个新文件 (总计: 2 个)", "跳过 1 个重复文件"};
    // Room is 10 - 8 = 2, so two of the five files are taken and 3 are ignored. This row leaves
    // open which two they are; intakeTakesFoundFilesInListingOrder covers the order.
    QTest::addRow("8 queued, folder of 5, max 10")
        << numbered("new/n%1.pdf", 5) << numbered("q%1.pdf", 8) << qint64(10) << QStringList{"new"} << 10
        << numbered("q%1.pdf", 8)
        << QStringList{"已添加 2 个新文件 (总计: 10 个)", "已达到文件上限 (10)，忽略 3 个文件"};
    // With no room left, each dropped item counts as one ignored file without a look at what it
    // is: the queued q01.pdf is not a duplicate, x.txt counts, and the folder counts once whatever
    // it holds.
    QTest::addRow("full list: three items of any kind")
        << QStringList{"x.txt", "new/n.pdf"} << numbered("q%1.pdf", 10) << qint64(10)
        << QStringList{"q01.pdf", "x.txt", "new"} << 10 << numbered("q%1.pdf", 10)
        << QStringList{"已达到文件上限 (10)，忽略 3 个文件"};
    // n1.pdf brings the list from 9 to 10. From there on the rule of the full list holds, so
    // n2.pdf and the path that does not exist are both counted, giving 2.
    QTest::addRow("list fills on a single file")
        << QStringList{"n1.pdf", "n2.pdf", "gone/"} << numbered("q%1.pdf", 9) << qint64(10)
        << QStringList{"n1.pdf", "n2.pdf", "nothing-here"} << 10
        << numbered("q%1.pdf", 9) + QStringList{"n1.pdf"}
        << QStringList{"已添加 1 个新文件 (总计: 10 个)", "已达到文件上限 (10)，忽略 2 个文件"};
    QTest::addRow("dropped link to a PDF is taken under its own path")
        << QStringList{"real/t.pdf", "l.pdf -> real/t.pdf"} << QStringList{} << qint64(100)
        << QStringList{"l.pdf"} << 1 << QStringList{"l.pdf"} << QStringList{"已添加 1 个新文件 (总计: 1 个)"};
    // The found path keeps the link's name, "ln/t.pdf", and is not rewritten to the real folder.
    QTest::addRow("dropped link to a folder is searched")
        << QStringList{"real/t.pdf", "ln -> real"} << QStringList{} << qint64(100) << QStringList{"ln"} << 1
        << QStringList{"ln/t.pdf"} << QStringList{"已添加 1 个新文件 (总计: 1 个)"};
    // Unlike a link that was dropped by hand, one met during the search is passed over, whether it
    // leads to a file, a folder or nowhere. A link that points back up the tree therefore cannot
    // make the search run in circles.
    QTest::addRow("links inside a folder are neither taken nor followed")
        << QStringList{"real/t.pdf", "d/l.pdf -> ../real/t.pdf", "d/sub -> ../real",
                       "d/broken.pdf -> nowhere.pdf"}
        << QStringList{} << qint64(100) << QStringList{"d"} << 0 << QStringList{}
        << QStringList{"未找到 PDF 文件"};
}

void TestHomeState::intake() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, alreadyQueued);
    QFETCH(qint64, max);
    QFETCH(QStringList, incoming);
    QFETCH(int, queuedCount);
    QFETCH(QStringList, queuedStart);
    QFETCH(QStringList, messages);

    Bench bench;
    // The order matters: the limit is lowered after the first files are queued, so these go in
    // under the default of 100, and queue() has emptied the log before the drop under test.
    bench.make(entries);
    bench.queue(alreadyQueued);
    bench.max = max;
    bench.intake(incoming);

    QCOMPARE(bench.messages(), messages);
    const QStringList queued = bench.queued();
    QCOMPARE(queued.size(), queuedCount);
    QCOMPARE(queued.mid(0, queuedStart.size()), queuedStart);
    // Compares the number of distinct paths with the expected number, which catches a repeated
    // path beyond the part that queuedStart covers.
    QCOMPARE(QSet<QString>(queued.begin(), queued.end()).size(), queuedCount); // no path twice
}

void TestHomeState::intakeTakesFoundFilesInListingOrder() {
    // 12 PDF files, 4 of them queued already, into a list of 5 with room for 10.
    Bench bench;
    const QStringList found = numbered("in/f%1.pdf", 12);
    bench.make(found);
    // One file from elsewhere and then four from the folder make the list of 5. These four are the
    // ones the later search finds again.
    bench.queue({"other1.pdf"});
    bench.intake({found[2], found[5], found[7], found[11]});
    bench.state.clearLogs();
    QCOMPARE(bench.state.files().size(), 5);
    bench.max = 10;

    // Asks the finder itself for the order, so the expected list follows what the search returns
    // and not the names in `found`.
    const QStringList listing = blockingWait(PdfFileFinder::search(bench.path("in"))).found;
    QCOMPARE(listing.size(), 12);
    bench.intake({"in"});

    // Walking the listing: known files count as duplicates until the fifth addition fills the list;
    // everything after that, known or not, counts as ignored.
    QStringList expected = bench.queued().mid(0, 5);
    int duplicates = 0;
    int ignored = 0;
    // A snapshot of the list before the drop. `expected` grows in the loop, so testing against it
    // would mix new files with those queued earlier.
    const QStringList known = expected;
    // For a listing from f01 to f12, with f03, f06, f08 and f12 known: f01, f02, f04, f05 and f07
    // are added, f03 and f06 are duplicates, and the list is then full, so f08 to f12 are ignored.
    // That is 5 added, 2 duplicates and 5 ignored.
    for (const QString& path : listing) {
        const QString relative = path.mid(bench.dir.path().size() + 1);
        if (expected.size() >= 10)
            ++ignored;
        else if (known.contains(relative))
            ++duplicates;
        else
            expected.append(relative);
    }
    QCOMPARE(bench.queued(), expected);
    QStringList messages{"已添加 5 个新文件 (总计: 10 个)"};
    // A count of zero gives no line at all, so the duplicate line is expected just when the walk
    // met one before the list was full.
    if (duplicates > 0)
        messages.append(QStringLiteral("跳过 %1 个重复文件").arg(duplicates));
    messages.append(QStringLiteral("已达到文件上限 (10)，忽略 %1 个文件").arg(ignored));
    // Of the 12 files found, 5 are added, so the other 7 must be split between the two counts with
    // none lost.
    QCOMPARE(duplicates + ignored, 7);
    QCOMPARE(bench.messages(), messages);
}

void TestHomeState::intakeMakesRoomWhenAFileIsRemovedMeanwhile() {
    Bench bench;
    bench.make({"d/f.pdf", "late.pdf"});
    bench.queue(numbered("q%1.pdf", 9));
    bench.max = 10;
    // The intake waits for the first path's kind; the removal happens then, and the limit is read anew
    // for each later file, so both new files find room. The one worker is held until the removal is
    // done, so the intake really is waiting at that moment.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // Restores the thread count on every way out, including a failed check, since the pool is
    // shared by the whole program.
    const auto restore = qScopeGuard([&] { pool->setMaxThreadCount(threads); });
    QSemaphore gate;
    // Takes the one pool thread and blocks on the semaphore, so work queued after it has to wait.
    const QFuture<void> holder = QtConcurrent::run([&gate] { gate.acquire(); });
    const QStringList paths{bench.path("d"), bench.path("late.pdf")};
    // A QCoro task starts running when it is called, up to its first wait. Control comes back here
    // with the intake suspended, and the removal on the next line falls in the middle of it.
    QCoro::Task<> intake = bench.state._processIncomingFiles(paths);
    bench.state._removeFile(bench.state.files().first());
    // Has to come before the wait below: the intake needs the pool thread that the semaphore
    // holds, and waiting first would not end.
    gate.release();
    blockingWait(std::move(intake));
    // The list goes from 9 to 8 by the removal and to 10 by the two new files, which stand at
    // indexes 8 and 9. A limit worked out once at the start would have left room for one.
    QCOMPARE(bench.queued().mid(8), (QStringList{"d/f.pdf", "late.pdf"}));
    QCOMPARE(bench.messages(), (QStringList{"已删除: q01.pdf (剩余: 8)", "已添加 2 个新文件 (总计: 10 个)"}));
}

void TestHomeState::unreadableSubfolder() {
    // Root reads every folder whatever its mode, so as root this case runs in a copy of this program
    // with the rights of an ordinary user.
    if (::geteuid() == 0) {
        tessavo::testing::runUnprivileged(QStringLiteral("unreadableSubfolder"));
        return;
    }
    Bench bench;
    bench.make({"d/a.pdf", "d/locked/b.pdf", "d/z/c.pdf"});
    QVERIFY(QFile::setPermissions(bench.path("d/locked"), QFileDevice::Permissions()));
    // The folder must be readable again before QTemporaryDir can delete it. The guard is declared
    // after the bench and so runs before the bench is destroyed.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(bench.path("d/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    bench.intake({"d"});

    // The locked folder is skipped with a line of its own that names it; the rest of the tree is taken.
    const QStringList messages = bench.messages();
    // One line for the locked folder and one for the two files. The error comes first, and it does
    // not stop the search.
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages[0].startsWith(QStringLiteral("错误: 无法读取目录 ") + bench.path("d/locked") +
                                    QStringLiteral(" - ")),
             qPrintable(messages[0]));
    // The comparison ends before the closing part of the system error, so what follows the reason
    // is left open.
    QVERIFY2(messages[0].contains(QStringLiteral("FileSystemException: Directory listing failed, path = '") +
                                  bench.path("d/locked") + QStringLiteral("' (OS Error: Permission denied")),
             qPrintable(messages[0]));
    QStringList queued = bench.queued();
    // Sorted because the order of the found files is tested elsewhere; here it matters just that
    // b.pdf is missing and the others are not.
    queued.sort();
    QCOMPARE(queued, (QStringList{"d/a.pdf", "d/z/c.pdf"}));
    QCOMPARE(messages[1], QStringLiteral("已添加 2 个新文件 (总计: 2 个)"));

    // A folder that cannot be opened at all.
    bench.state.clearLogs();
    QVERIFY(QFile::setPermissions(bench.path("d"), QFileDevice::Permissions()));
    // Guards run in reverse order, so d is opened again first. The guard for d/locked needs that,
    // as it cannot reach the inner folder through a closed one.
    const auto restoreTop = qScopeGuard([&] {
        QFile::setPermissions(bench.path("d"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    bench.intake({"d"});
    // When the dropped folder itself cannot be read, the error line is followed by the line for an
    // empty result, because nothing was taken.
    QCOMPARE(bench.messages().size(), 2);
    QVERIFY(bench.messages()[0].startsWith(QStringLiteral("错误: 无法读取目录 ") + bench.path("d") + " - "));
    QCOMPARE(bench.messages()[1], QStringLiteral("未找到 PDF 文件"));
}

void TestHomeState::nameThatIsNotUtf8KeepsItsBytes() {
    // Linux allows any bytes in a name; "caf\xE9.pdf" (Latin-1) is not valid UTF-8.
    Bench bench;
    bench.make({"d/"});
    // The name is built as bytes and opened with fopen, since going through a QString could change
    // the byte that is not UTF-8. The escape \xE9 ends at the dot, which is not a hexadecimal
    // digit.
    const QByteArray name = QFile::encodeName(bench.path("d")) + "/caf\xE9.pdf";
    FILE* file = std::fopen(name.constData(), "wb");
    QVERIFY(file);
    std::fclose(file);
    bench.intake({"d"});
    QCOMPARE(bench.state.files().size(), 1);
    const QString path = bench.state.files().first()->path();
    // Just the readable start of the name is checked; how the odd byte is displayed is left open.
    QVERIFY(bench.state.files().first()->displayName().startsWith(QStringLiteral("caf")));
    // The queued path still names the file: the same bytes reach the system.
    QCOMPARE(NativePath::toBytes(path), name);
    // Looks the file up on disk through the queued path, which fails if a single byte of the name
    // was replaced on the way.
    QCOMPARE(FileSystem::kindOfNow(path), FileSystem::Kind::File);
    std::remove(name.constData()); // QTemporaryDir could not name it
}

void TestHomeState::naturalOrder_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // In plain text order "inv_10" comes before "inv_2", as '1' is less than '2'. Comparing the
    // runs of digits as numbers puts 2 before 10.
    QTest::addRow("numbers by value") << "inv_2.pdf"
                                      << "inv_10.pdf";
    // By character code 'B' (66) comes before 'a' (97), so a comparison that minds case would
    // reverse this pair.
    QTest::addRow("case does not count") << "a2.pdf"
                                         << "B1.pdf";
    // The first run is equal, so the second decides: 3 is less than 12, although '3' is greater
    // than '1' as a character.
    QTest::addRow("several runs") << "2024-3-9.pdf"
                                  << "2024-12-1.pdf";
    // Both numbers are 7, so the value cannot decide. The count of leading zeros settles the tie.
    QTest::addRow("leading zeros: more first") << "x007.pdf"
                                               << "x7.pdf";
    QTest::addRow("prefix first") << "inv.pdf"
                                  << "inv_1.pdf";
    // Neither number fits in 64 bits, so the comparison cannot rest on converting the digits to
    // such an integer.
    QTest::addRow("numbers beyond 64 bits") << "n99999999999999999999.pdf"
                                            << "n100000000000000000000.pdf";
    QTest::addRow("Chinese names") << "发票2.pdf"
                                   << "发票10.pdf";
    // Names that differ in case alone still need a fixed order, or their places in a sorted list
    // could vary. Here the capital comes first.
    QTest::addRow("equal but for case: a total order") << "A.pdf"
                                                       << "a.pdf";
}

void TestHomeState::naturalOrder() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    // The three checks are what a sort needs from its comparison: the pair is ordered, the reverse
    // is not, and no name is less than itself.
    QVERIFY(naturalLess(first, second));
    QVERIFY(!naturalLess(second, first));
    QVERIFY(!naturalLess(first, first));
}

void TestHomeState::folderIsTakenInExplorerOrder() {
    Bench bench;
    // Made in an order that differs from the expected one, so a list in order of creation would
    // fail.
    bench.make({"d/inv_10.pdf", "d/inv_2.pdf", "d/Inv_1.pdf", "d/z/b.pdf", "d/a/10.pdf", "d/a/9.pdf"});
    bench.intake({"d"});
    // Subfolders come before the files beside them, and each level is in natural order: a before
    // z, 9 before 10, and Inv_1 before inv_2 in spite of its capital.
    QCOMPARE(bench.queued(), (QStringList{"d/a/9.pdf", "d/a/10.pdf", "d/z/b.pdf", "d/Inv_1.pdf",
                                          "d/inv_2.pdf", "d/inv_10.pdf"}));
}

void TestHomeState::choosers_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("messages");
    QTest::addRow("files chosen") << false << false << QString()
                                  << QStringList{"已添加 2 个新文件 (总计: 2 个)"};
    // A cancelled chooser is a normal outcome and writes nothing to the log.
    QTest::addRow("file chooser cancelled") << false << true << QString() << QStringList{};
    // The failure text is just "no portal"; the words before it, "Exception" included, are added
    // on the way to the log.
    QTest::addRow("file chooser fails")
        << false << false << "no portal" << QStringList{"选择文件出错: Exception: no portal"};
    QTest::addRow("folder chosen") << true << false << QString()
                                   << QStringList{"已添加 2 个新文件 (总计: 2 个)"};
    QTest::addRow("folder chooser cancelled") << true << true << QString() << QStringList{};
    QTest::addRow("folder chooser fails")
        << true << false << "no portal" << QStringList{"选择文件夹出错: Exception: no portal"};
}

void TestHomeState::choosers() {
    QFETCH(bool, folder);
    QFETCH(bool, cancel);
    QFETCH(QString, failure);
    QFETCH(QStringList, messages);
    Bench bench;
    bench.make({"in/a.pdf", "in/b.pdf"});
    // On a cancel the chooser's answers are left unset, as if the user had closed the dialog
    // without choosing.
    if (!cancel) {
        bench.chooser->files = QStringList{bench.path("in/a.pdf"), bench.path("in/b.pdf")};
        bench.chooser->folder = bench.path("in");
    }
    if (!failure.isEmpty())
        bench.chooser->failure = failure;
    blockingWait(folder ? bench.state._pickFolder() : bench.state._pickFiles());
    // The chooser is asked exactly once in every row, so neither a cancel nor a failure opens it
    // again.
    QCOMPARE(bench.chooser->asked, 1);
    QCOMPARE(bench.messages(), messages);
}

void TestHomeState::dropTakesPathsItNoLongerHolds() {
    Bench bench;
    bench.make({"a.pdf", "d/b.pdf"});
    QSignalSpy handled(&bench.state, &HomePageState::dropHandled);
    // The paths given to the drop go away at once, as the drop event's do.
    bench.state.dropPaths(QStringList{bench.path("a.pdf"), bench.path("d")});
    // dropHandled marks the end of the drop. The wait lets the event loop run, which the intake
    // needs to go on, and it accepts a signal that has already come.
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 1, 10000); // may have come before the wait
    QCOMPARE(bench.queued(), (QStringList{"a.pdf", "d/b.pdf"}));
    QCOMPARE(bench.messages(), QStringList{"已添加 2 个新文件 (总计: 2 个)"});
}

void TestHomeState::filesAreCheckedOnArrival() {
    // Limits a test can reach: a 512 KiB file cap and 8 s per request (a hostile file never answers; the
    // others answer in milliseconds, even in a sanitizer build on a busy machine).
    PdfWorkerLimits limits;
    // 512 << 10 is 524,288 bytes. The big file below has 614,400 spaces after its content and so
    // passes the cap.
    limits.maxFileBytes = 512 << 10;
    limits.timeLimit = std::chrono::seconds(8);
    QTemporaryDir dir;
    SheetOptions options;
    // The options are captured by reference and returned anew on each call, so assigning to the
    // local variable is all it takes to change what the state sees.
    HomePageState state({.maxFileCount = [] { return qint64(100); },
                         .batchPageLimit = [] { return qint64(2); },
                         .sheetOptions = [&options] { return options; },
                         .pdfWorkers = std::make_shared<PdfWorkerPool>(limits)});

    struct Row {
        const char* name;
        QByteArray bytes;
        FileCheck::Verdict verdict;
        QString tag;
        QString description; // a part of the row's tooltip
    };
    // Used for three rows: alone, with padding that makes the file too big, and after the file
    // that hangs. The same bytes thus pass or fail by their surroundings.
    const QByteArray small = makePdf({{300, 400}});
    // Each row isolates one outcome. The ninth file follows the one that runs into the time limit,
    // and shows that the pool still gives a normal answer afterwards.
    const QList<Row> rows{
        {"f01 small.pdf", small, FileCheck::Verdict::Small, "拼版", "合印"},
        {"f02 large.pdf", makePdf({{595, 842}}), FileCheck::Verdict::Large, "整页", "单独打印"},
        {"f03 three pages.pdf", makePdf({{300, 400}, {300, 400}, {300, 400}}), FileCheck::Verdict::MultiPage,
         "多页，跳过", "共 3 页"},
        {"f04 damaged.pdf", "%PDF-1.7\nnothing else", FileCheck::Verdict::Unreadable, "无法读取",
         "不是 PDF 文件，或文件已损坏"},
        {"f05 encrypted.pdf", makePdf({{300, 400}}, Protection::UserPassword), FileCheck::Verdict::Unreadable,
         "无法读取", "文件有密码保护"},
        {"f06 huge page.pdf", makePdf({{14400, 14400}}), FileCheck::Verdict::Unreadable, "无法读取",
         "页面过大，无法渲染"},
        {"f07 big file.pdf", small + QByteArray(600 << 10, ' '), FileCheck::Verdict::Unreadable, "无法读取",
         "文件过大"},
        {"f08 hangs.pdf", deepPageTreePdf(1025), FileCheck::Verdict::Unreadable, "无法读取", "处理超时"},
        {"f09 small after the hang.pdf", small, FileCheck::Verdict::Small, "拼版", "合印"},
    };
    QStringList paths;
    for (const Row& row : rows) {
        paths.append(dir.filePath(QString::fromUtf8(row.name)));
        writeFile(paths.last(), row.bytes);
    }
    blockingWait(state._processIncomingFiles(paths));
    QCOMPARE(state.files().size(), rows.size());

    // The intake ends before the files are measured, and the plan counts those still open. Zero
    // means that each row has its final verdict.
    const auto checked = [&state] { return state.plan().checking == 0; };
    QTRY_VERIFY_WITH_TIMEOUT(checked(), 120'000);
    // One index serves both lists because the paths were dropped one by one in the order of the
    // rows, and the intake keeps that order.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FileCheck check = state.checkOf(state.files()[i]);
        QVERIFY2(check.verdict == rows[i].verdict, rows[i].name);
        QCOMPARE(check.tag(), rows[i].tag);
        QVERIFY2(check.description().contains(rows[i].description), qPrintable(check.description()));
    }
    // Two small invoices share one sheet and the large one has its own: 2 sheets, one batch of 2.
    QCOMPARE(state.plan().summary(), QStringLiteral("A4 纸 2 张 · 1 个批次 · 跳过 1 个 · 无法读取 5 个"));

    QCOMPARE(state.unreadableFiles().size(), 5);
    state.clearLogs();
    state.removeUnreadableFiles();
    QCOMPARE(state.files().size(), 4);
    // Five files go, but the log gets one line that names them all.
    QCOMPARE(state.logs().size(), 1);
    // This state has no fixed clock, so the time stamp at the start of the line cannot be
    // compared.
    QVERIFY2(state.logs()[0].endsWith(QStringLiteral(
                 "已删除 5 个无法读取的文件: f04 damaged.pdf, f05 encrypted.pdf, f06 huge page.pdf, "
                 "f07 big file.pdf, f08 hangs.pdf (剩余: 4)")),
             qPrintable(state.logs()[0]));
    QCOMPARE(state.plan().summary(), QStringLiteral("A4 纸 2 张 · 1 个批次 · 跳过 1 个"));

    // The rows follow the options without measuring again: the three pages become three small invoices.
    options.multiPage = MultiPageMode::EachPageAnInvoice;
    // Nothing told the state of the change: checkOf() and plan() read the options when they are
    // asked and apply them to sizes already known.
    QCOMPARE(state.checkOf(state.files()[2]).tag(), QStringLiteral("多页，逐页"));
    QCOMPARE(state.plan().summary(), QStringLiteral("A4 纸 4 张 · 2 个批次"));
    options = {};

    // A file that comes back is checked again: its check went with its row.
    state.clearLogs();
    // paths[3] is the damaged file, which was removed with the unreadable ones. It comes back as
    // the fifth row, and with the other four still checked the progress reads 4/5.
    blockingWait(state._processIncomingFiles({paths[3]}));
    QCOMPARE(state.checkOf(state.files().last()).verdict, FileCheck::Verdict::Checking);
    QVERIFY(state.plan().summary().startsWith(QStringLiteral("正在检查文件… 4/5")));
    QTRY_VERIFY_WITH_TIMEOUT(checked(), 60'000);
    QCOMPARE(state.checkOf(state.files().last()).verdict, FileCheck::Verdict::Unreadable);
}

void TestHomeState::vectorSheetsReadPageOneAsVectors() {
    QTemporaryDir dir;
    SheetOptions options;
    HomePageState state({.maxFileCount = [] { return qint64(100); },
                         .batchPageLimit = [] { return qint64(5); },
                         .sheetOptions = [&options] { return options; }});
    // PDFium measures both and never draws the bomb: only the page read as vectors meets it.
    const QString good = dir.filePath(QStringLiteral("good.pdf"));
    const QString bomb = dir.filePath(QStringLiteral("bomb.pdf"));
    writeFile(good, makePdf({{300, 400}}));
    // The resource inflates to 80 MiB, above the 64 MiB that the refusal below names.
    writeFile(bomb, inflatingResourcePdf(qint64(80) << 20));
    blockingWait(state._processIncomingFiles({good, bomb}));
    QTRY_VERIFY_WITH_TIMEOUT(state.plan().checking == 0, 60'000);
    // With the default options the file passes as a normal small page, which proves that the later
    // refusal comes from the vector reading alone.
    QCOMPARE(state.checkOf(state.files()[1]).tag(), QStringLiteral("拼版"));

    // Vector sheets switched on: the rows follow once page 1 has been read as vectors.
    options.mode = SheetMode::Vector;
    // Needed here because the new mode asks for something not yet read from the files. The call
    // starts that work, and the verdict changes some time later, hence the wait.
    state.sheetOptionsChanged();
    QTRY_COMPARE_WITH_TIMEOUT(state.checkOf(state.files()[1]).verdict, FileCheck::Verdict::Unreadable,
                              60'000);
    const FileCheck refused = state.checkOf(state.files()[1]);
    // The description is the text shown to the user; the technical reason with the exact limit is
    // kept apart in detail.
    QVERIFY2(refused.description().contains(QStringLiteral("页面数据解压后过大")),
             qPrintable(refused.description()));
    QVERIFY2(refused.detail.contains(QStringLiteral("a stream of the page inflates to more than 64 MiB")),
             qPrintable(refused.detail));
    // Reading as vectors must not harm the file beside it: good.pdf keeps its verdict, and the
    // list of unreadable files holds just the bomb.
    QCOMPARE(state.checkOf(state.files()[0]).verdict, FileCheck::Verdict::Small);
    QCOMPARE(state.unreadableFiles(), QList<QueuedFilePtr>{state.files()[1]});
}

void TestHomeState::runPlan_data() {
    // Files separated by spaces, a letter a page: s small (300 x 400), l large (A4), h too large to
    // render at 2x (14400 x 14400); t an 85 x 55 mm ticket; x a file that cannot be read, ? one not
    // measured yet.
    QTest::addColumn<QString>("files");
    QTest::addColumn<qint64>("batchPageLimit");
    QTest::addColumn<SheetOptions>("options");
    QTest::addColumn<QString>("summary");

    const SheetOptions eachPage{.multiPage = MultiPageMode::EachPageAnInvoice};
    const SheetOptions vector{.mode = SheetMode::Vector};
    QTest::addRow("empty list") << "" << qint64(50) << SheetOptions() << "";
    QTest::addRow("one small alone") << "s" << qint64(50) << SheetOptions() << "A4 纸 1 张 · 1 个批次";
    // The two small pages share one sheet although a large page lies between them, so pairing is
    // not limited to neighbours: 1 + 1 = 2 sheets.
    QTest::addRow("smalls pair across a large")
        << "s l s" << qint64(50) << SheetOptions() << "A4 纸 2 张 · 1 个批次";
    QTest::addRow("odd smalls") << "s s s s s" << qint64(50) << SheetOptions() << "A4 纸 3 张 · 1 个批次";
    // Five sheets in batches of two are 2 + 2 + 1, which makes 3 batches.
    QTest::addRow("batches cut at the limit")
        << "l l l l l" << qint64(2) << SheetOptions() << "A4 纸 5 张 · 3 个批次";
    QTest::addRow("limit below one: a sheet a batch")
        << "l l" << qint64(0) << SheetOptions() << "A4 纸 2 张 · 2 个批次";
    // The file of two pages is skipped under the default options and the other cannot be read. The
    // zero counts are still written out, unlike for an empty list.
    QTest::addRow("nothing to print")
        << "ss x" << qint64(50) << SheetOptions() << "A4 纸 0 张 · 0 个批次 · 跳过 1 个 · 无法读取 1 个";
    // While a file is unmeasured the summary shows progress alone, here two of four, and no sheet
    // count that would soon change.
    QTest::addRow("still checking") << "s ? l ?" << qint64(50) << SheetOptions() << "正在检查文件… 2/4";
    // The pages are s, s, s, l and s: four small ones on 2 sheets and a large one on its own, 3 in
    // all.
    QTest::addRow("each page an invoice: pages pair with other files")
        << "s ssl s" << qint64(50) << eachPage << "A4 纸 3 张 · 1 个批次";
    QTest::addRow("a page too large to render")
        << "s h" << qint64(50) << SheetOptions() << "A4 纸 1 张 · 1 个批次 · 无法读取 1 个";
    // One page that cannot be rendered refuses the whole file, so its small first page is not
    // printed either and the plan has 0 sheets.
    QTest::addRow("a later page too large to render, each page an invoice")
        << "sh" << qint64(50) << eachPage << "A4 纸 0 张 · 0 个批次 · 无法读取 1 个";
    // The page that is refused in the rows above is accepted here, as no picture of it has to be
    // made. It takes a sheet of its own.
    QTest::addRow("vector sheets render nothing") << "s h" << qint64(50) << vector << "A4 纸 2 张 · 1 个批次";
    // Packed: ten tickets to a sheet; a large page alone while a later ticket still joins the first sheet.
    const SheetOptions pack{.pack = true};
    // Twelve tickets fill one sheet with ten and leave two for the second.
    QTest::addRow("packed tickets") << "t t t t t t t t t t t t" << qint64(50) << pack
                                    << "A4 纸 2 张 · 1 个批次";
    QTest::addRow("packed sheets cut at the limit")
        << "t t t t t t t t t t t t" << qint64(1) << pack << "A4 纸 2 张 · 2 个批次";
    QTest::addRow("packed around a large page") << "t l t" << qint64(50) << pack << "A4 纸 2 张 · 1 个批次";
    // The file of three tickets is spread into pages and packed with its neighbours: four tickets
    // and one small page fit on a single sheet.
    QTest::addRow("packed pages of a file, in order")
        << "t ttt s" << qint64(50)
        << SheetOptions{.multiPage = MultiPageMode::EachPageAnInvoice, .pack = true}
        << "A4 纸 1 张 · 1 个批次";
}

// Builds the measurements by hand, so verdicts and sheet counts are tested without PDF files or
// workers.
void TestHomeState::runPlan() {
    QFETCH(QString, files);
    QFETCH(qint64, batchPageLimit);
    QFETCH(SheetOptions, options);
    QFETCH(QString, summary);

    // Sizes in points, 72 to the inch: 85 x 55 mm is about 241 x 156, and A4 is about 595 x 842.
    const QHash<QChar, QSizeF> sizes{
        {u's', {300, 400}}, {u'l', {595, 842}}, {u'h', {14400, 14400}}, {u't', {241, 156}}};
    QList<FileCheck> checks;
    // Splitting an empty string would give one empty part, which would count as a file; skipping
    // empty parts makes the first row a list with no files.
    for (const QString& file : files.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        FileMeasurement measurement;
        measurement.done = file != QStringLiteral("?");
        // A file that cannot be read counts as measured, with an error in place of page sizes. The
        // letters x and ? have no entry in the table of sizes, and these branches keep them from
        // being looked up.
        if (file == QStringLiteral("x"))
            measurement.error =
                QStringLiteral("PdfException: not a PDF file, or the file is damaged, path = 'x'");
        else if (measurement.done)
            for (const QChar page : file)
                measurement.pageSizes.append(sizes.value(page));
        checks.append(FileCheck::of(measurement, file, options));
    }
    // The options are used twice: above to judge each file by itself, and here to lay the accepted
    // pages out on sheets.
    QCOMPARE(RunPlan::of(checks, batchPageLimit, options).summary(), summary);
}

void TestHomeState::intakeNotices_data() {
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QString>("notice"); // what the status line says besides the log; empty: nothing
    QTest::addRow("all added") << QStringList() << QStringList{"a.pdf", "b.pdf"} << qint64(10) << "";
    // One place is free for three files, so b.pdf is taken and 2 are ignored. The notice tells
    // what was left out, not what was added.
    QTest::addRow("the limit leaves files out")
        << QStringList{"a.pdf"} << QStringList{"b.pdf", "c.pdf", "d.pdf"} << qint64(2)
        << "已达到文件上限 (2)，忽略 2 个文件";
    QTest::addRow("duplicates skipped")
        << QStringList{"a.pdf"} << QStringList{"a.pdf", "b.pdf"} << qint64(10) << "跳过 1 个重复文件";
    QTest::addRow("nothing found") << QStringList() << QStringList{"notes.txt"} << qint64(10)
                                   << "未找到 PDF 文件";
}

void TestHomeState::intakeNotices() {
    QFETCH(QStringList, queued);
    QFETCH(QStringList, dropped);
    QFETCH(qint64, max);
    QFETCH(QString, notice);
    Bench bench;
    // Set before the first files are queued, unlike in intake(), so a row may not queue more files
    // than its own limit allows.
    bench.max = max;
    if (!queued.isEmpty())
        bench.queue(queued);
    bench.make(dropped);
    // Starts after the first files are in, so a notice from queueing them is not counted.
    QSignalSpy told(&bench.state, &HomePageState::noticeChanged);
    bench.intake(dropped);
    QCOMPARE(bench.state.notice(), notice);
    // A drop with nothing to report sends no signal, and any other sends one, so a status line is
    // not updated twice for one drop.
    QCOMPARE(told.size(), notice.isEmpty() ? 0 : 1);
    // The log has the same words.
    if (!notice.isEmpty())
        QVERIFY(bench.messages().contains(notice));
}

void TestHomeState::listIsKeptForTheNextStart() {
    QTemporaryDir dir;
    PreferencesService prefs(dir.filePath(QStringLiteral("prefs.ini")));
    // The preferences have to be loaded before a state asks for the saved list, which each state
    // built from these facilities can do.
    blockingWait(prefs.init());
    const QStringList paths{dir.filePath(QStringLiteral("a.pdf")), dir.filePath(QStringLiteral("gone.pdf")),
                            dir.filePath(QStringLiteral("c.pdf"))};
    for (const QString& path : paths)
        writeFile(path, makePdf({TestPage{}}));
    // Builds the same callbacks for each start. They refer to prefs, which outlives every state
    // below and carries the list from one to the next.
    const auto facilities = [&prefs] {
        return HomePageState::Facilities{
            .maxFileCount = [] { return qint64(100); },
            .now = [] { return fixedNow; },
            .savedList = [&prefs] { return prefs.fileList(); },
            .saveList = [&prefs](const QStringList& list) { prefs.setFileList(list); }};
    };
    {
        HomePageState state(facilities());
        blockingWait(state._processIncomingFiles(paths));
        // The list is saved during the intake, and after a removal as well, without waiting for
        // the state to be closed.
        QCOMPARE(prefs.fileList(), paths);
        state._removeFile(state.files().constLast());
        QCOMPARE(prefs.fileList(), paths.mid(0, 2));
    }
    // Deleted while no state exists, like a file that vanishes between two runs of the program.
    QVERIFY(QFile::remove(paths[1]));
    // The first pass meets the missing file and names it. The second starts from the shortened
    // list and must be silent about it, which shows that the message is not repeated.
    for (int start = 0; start < 2; ++start) {
        HomePageState state(facilities());
        // Each file is taken in again, checked as on arrival; a missing one is named once, then forgotten.
        QTRY_COMPARE(state.files().size(), 1);
        QCOMPARE(state.files()[0]->path(), paths[0]);
        QTRY_VERIFY(state.checkOf(state.files()[0]).verdict != FileCheck::Verdict::Checking);
        QCOMPARE(state.checkOf(state.files()[0]).verdict, FileCheck::Verdict::Small);
        const bool named = std::any_of(state.logs().cbegin(), state.logs().cend(), [](const QString& line) {
            return line.endsWith(QStringLiteral("上次的列表中有 1 个文件已不存在: gone.pdf"));
        });
        QCOMPARE(named, start == 0);
        // The stored list must have lost gone.pdf before this state ends, because the second pass
        // reads it at its start.
        QTRY_COMPARE(prefs.fileList(), QStringList{paths[0]});
    }
}

// Runs the tests with a QCoreApplication, which gives the waits and polls an event loop and needs
// no display.
QTEST_GUILESS_MAIN(TestHomeState)
#include "tst_home_state.moc"
